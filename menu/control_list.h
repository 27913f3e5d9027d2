// T3dControlList: the child list of every control and the class of the
// root of the control tree, gui_root. Each operation broadcasts one call
// to the controls of the list; the controls pass it on to their children.
// Controls are drawn last to first and offered input first to last, so
// the first control is on top and is asked first. Every broadcast reads
// the count again before each step. The list does not own its controls:
// only DeleteAll deletes them.
#pragma once

#include <cstdint>

#include "engine/tlistmy.h"
#include "platform/ddraw.h"
#include "platform/win32.h"

class T3dControl;

class T3dControlList : public TListMy {
public:
    T3dControlList();
    // Empties the list; the controls stay alive.
    ~T3dControlList() override;

    T3dControl *GetControl(int32_t index) const { return static_cast<T3dControl *>(GetItem(index)); }

    void DrawAll(LPDIRECTDRAWSURFACE7 target);
    void ShowAll(bool value);
    void EnableAll(bool value);
    void UnfocusAll();
    void MoveAll(int32_t dx, int32_t dy);
    void RepaintAll();
    void RestoreAll(LPDIRECTDRAW7 dd);
    void ReleaseAll();
    // Deletes every control and empties the list, which stays usable.
    void DeleteAll();

    // These stop at the first control that returns nonzero and report 1
    // (a click result 2 too), else 0.
    int32_t MouseDownAll(int32_t x, int32_t y, int32_t taken);
    int32_t MouseUpAll(int32_t x, int32_t y, int32_t taken);
    int32_t MouseMoveAll(int32_t x, int32_t y, int32_t hover);
    int32_t KeyDownAll(WORD key);
    int32_t KeyUpAll(WORD key);
    int32_t CharAll(char character);
    bool AnyCaptured();

    // Depth first, pre-order: the first match wins. Names compare exactly;
    // a null name finds nothing.
    T3dControl *FindByName(const char *name);
    T3dControl *FindById(int32_t id);
};

// The root of the control tree; controls added to it keep a null parent.
extern T3dControlList gui_root;
