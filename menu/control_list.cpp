#include "menu/control_list.h"

#include <cstring>

#include "menu/control.h"

T3dControlList::T3dControlList() {}

T3dControlList::~T3dControlList()
{
    // The controls belong to whoever holds the list.
    Clear();
}

void T3dControlList::DrawAll(LPDIRECTDRAWSURFACE7 target)
{
    // Last first, so the first control ends on top.
    for (int32_t i = GetCount() - 1; i >= 0; --i)
        if (T3dControl *control = GetControl(i))
            control->Draw(target);
}

void T3dControlList::ShowAll(bool value)
{
    for (int32_t i = 0; i < GetCount(); ++i)
        if (T3dControl *control = GetControl(i))
            control->SetVisible(value);
}

void T3dControlList::EnableAll(bool value)
{
    for (int32_t i = 0; i < GetCount(); ++i)
        if (T3dControl *control = GetControl(i))
            control->SetEnabled(value);
}

void T3dControlList::UnfocusAll()
{
    for (int32_t i = 0; i < GetCount(); ++i)
        if (T3dControl *control = GetControl(i))
            control->SetFocus(false);
}

void T3dControlList::MoveAll(int32_t dx, int32_t dy)
{
    for (int32_t i = 0; i < GetCount(); ++i)
        if (T3dControl *control = GetControl(i))
            control->Move(dx, dy);
}

void T3dControlList::RepaintAll()
{
    for (int32_t i = 0; i < GetCount(); ++i)
        if (T3dControl *control = GetControl(i))
            control->Repaint();
}

void T3dControlList::RestoreAll(LPDIRECTDRAW7 dd)
{
    for (int32_t i = 0; i < GetCount(); ++i)
        if (T3dControl *control = GetControl(i))
            control->RestoreSurfaces(dd);
}

void T3dControlList::ReleaseAll()
{
    for (int32_t i = 0; i < GetCount(); ++i)
        if (T3dControl *control = GetControl(i))
            control->ReleaseSurfaces();
}

void T3dControlList::DeleteAll()
{
    for (int32_t i = 0; i < GetCount(); ++i)
        if (T3dControl *control = GetControl(i))
            delete control;
    Clear();
}

int32_t T3dControlList::MouseDownAll(int32_t x, int32_t y, int32_t taken)
{
    for (int32_t i = 0; i < GetCount(); ++i) {
        T3dControl *control = GetControl(i);
        if (control && control->OnMouseDown(x, y, taken))
            return 1;
    }
    return 0;
}

int32_t T3dControlList::MouseUpAll(int32_t x, int32_t y, int32_t taken)
{
    for (int32_t i = 0; i < GetCount(); ++i) {
        T3dControl *control = GetControl(i);
        if (control && control->OnMouseUp(x, y, taken))
            return 1;
    }
    return 0;
}

int32_t T3dControlList::MouseMoveAll(int32_t x, int32_t y, int32_t hover)
{
    for (int32_t i = 0; i < GetCount(); ++i) {
        T3dControl *control = GetControl(i);
        if (control && control->OnMouseMove(x, y, hover))
            return 1;
    }
    return 0;
}

int32_t T3dControlList::KeyDownAll(WORD key)
{
    for (int32_t i = 0; i < GetCount(); ++i) {
        T3dControl *control = GetControl(i);
        if (control && control->OnKeyDown(key))
            return 1;
    }
    return 0;
}

int32_t T3dControlList::KeyUpAll(WORD key)
{
    for (int32_t i = 0; i < GetCount(); ++i) {
        T3dControl *control = GetControl(i);
        if (control && control->OnKeyUp(key))
            return 1;
    }
    return 0;
}

int32_t T3dControlList::CharAll(char character)
{
    for (int32_t i = 0; i < GetCount(); ++i) {
        T3dControl *control = GetControl(i);
        if (control && control->OnChar(character))
            return 1;
    }
    return 0;
}

bool T3dControlList::AnyCaptured()
{
    for (int32_t i = 0; i < GetCount(); ++i) {
        T3dControl *control = GetControl(i);
        if (control && control->IsCaptured())
            return true;
    }
    return false;
}

T3dControl *T3dControlList::FindByName(const char *name)
{
    if (!name)
        return nullptr;
    for (int32_t i = 0; i < GetCount(); ++i) {
        T3dControl *control = GetControl(i);
        if (!control)
            continue;
        if (control->GetName() && std::strcmp(control->GetName(), name) == 0)
            return control;
        if (T3dControl *found = control->GetChildren().FindByName(name))
            return found;
    }
    return nullptr;
}

T3dControl *T3dControlList::FindById(int32_t id)
{
    for (int32_t i = 0; i < GetCount(); ++i) {
        T3dControl *control = GetControl(i);
        if (!control)
            continue;
        if (control->GetId() == id)
            return control;
        if (T3dControl *found = control->GetChildren().FindById(id))
            return found;
    }
    return nullptr;
}
