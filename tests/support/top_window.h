// The programs' top-level windows on an X display, found by their titles.
#pragma once

#include <X11/Xlib.h>

#include <string>

// The top-level window of that title, or None.
inline Window FindTopWindow(Display *x, const std::string &title)
{
    Window root_back, parent, *children = nullptr;
    unsigned count = 0;
    Window found = None;
    if (!XQueryTree(x, DefaultRootWindow(x), &root_back, &parent, &children, &count))
        return None;
    for (unsigned i = 0; i < count && found == None; ++i) {
        char *name = nullptr;
        if (XFetchName(x, children[i], &name) && name) {
            if (title == name)
                found = children[i];
            XFree(name);
        }
    }
    if (children)
        XFree(children);
    return found;
}
