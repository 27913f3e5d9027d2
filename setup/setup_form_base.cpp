/*
 * Implements the handlers both setup forms share. Each handler marks changes through the
 * settings_changed reference the tool's constructor passed in, and closing the form always saves
 * first.
 */
#include "setup/setup_form_base.h"

#include <QCloseEvent>

#include "setup/setup_form_common.h"

void SetupFormBase::ComboBox1Click() { FillModeList(ComboBox1, ComboBox2); }

void SetupFormBase::ComboBox1Change() { settings_changed_ = 1; }

void SetupFormBase::BitBtn1Click()
{
    // The changed mark makes the next save set video_chosen; the device line and its modes are
    // then shown again for the picked mode.
    D3DEnum_PickDesktopMode();
    settings_changed_ = 1;
    SelectDeviceLine(ComboBox1);
    ComboBox1Click();
}

void SetupFormBase::UpDown1ChangingEx(int16_t new_value)
{
    if (new_value >= UpDown1->Min() && new_value <= UpDown1->Max())
        Label24->setText(QString::number(new_value));
}

void SetupFormBase::BitBtn8Click() { close(); }

void SetupFormBase::FormClose() { SaveSettings(); }

void SetupFormBase::closeEvent(QCloseEvent *event)
{
    FormClose();
    event->accept();
}
