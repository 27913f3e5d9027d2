// The program entry both setup tools share: the application object, the
// form, the message loop; an exception that reaches it is shown in the
// application's standard way.
#pragma once

#include <functional>

class QWidget;

// Runs the tool titled `title` with the form that `create_form` makes;
// the exit code of the loop, or 1 when no window can be shown.
int RunSetupTool(const char *title, const std::function<QWidget *()> &create_form);
