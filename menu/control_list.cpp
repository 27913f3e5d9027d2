/*
 * Runs one operation over a list of child controls: broadcasts such as show, enable, move and
 * surface restore reach every control, while input events stop at the first control that takes
 * them. Each control passes calls to its own children, so every operation covers a whole subtree.
 * Drawing runs last to first and input first to last, so the control drawn on top is the first
 * offered an event. The list holds pointers without owning them; only DeleteAll deletes.
 */
#include "menu/control_list.h"

#include <cstring>

#include "menu/control.h"

namespace {

// Calls act(control) on the controls first to last, skipping empty slots.
template <class Act>
void EachControl(const T3dControlList &list, const Act &act)
{
    for (int32_t i = 0; i < list.GetCount(); ++i)
        if (T3dControl *control = list.GetControl(i))
            act(control);
}

// Offers an event to the controls first to last: 1 at the first whose
// handler answers nonzero, the rest not asked; else 0.
template <class Offer>
int32_t FirstTaker(const T3dControlList &list, const Offer &offer)
{
    for (int32_t i = 0; i < list.GetCount(); ++i) {
        T3dControl *control = list.GetControl(i);
        if (control && offer(control))
            return 1;
    }
    return 0;
}

// Depth first, pre-order: the first control of the tree that matches.
template <class Match>
T3dControl *FindInTree(const T3dControlList &list, const Match &match)
{
    for (int32_t i = 0; i < list.GetCount(); ++i) {
        T3dControl *control = list.GetControl(i);
        if (!control)
            continue;
        if (match(control))
            return control;
        // Pre-order: a matching control wins over its descendants, and a descendant over later
        // siblings.
        if (T3dControl *found = FindInTree(control->GetChildren(), match))
            return found;
    }
    return nullptr;
}

} // namespace

T3dControlList::T3dControlList() {}

// T3dControl's destructor calls DeleteAll on its list before this runs.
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
    EachControl(*this, [value](T3dControl *control) { control->SetVisible(value); });
}

void T3dControlList::EnableAll(bool value)
{
    EachControl(*this, [value](T3dControl *control) { control->SetEnabled(value); });
}

void T3dControlList::UnfocusAll()
{
    EachControl(*this, [](T3dControl *control) { control->SetFocus(false); });
}

void T3dControlList::MoveAll(int32_t dx, int32_t dy)
{
    EachControl(*this, [dx, dy](T3dControl *control) { control->Move(dx, dy); });
}

void T3dControlList::RepaintAll()
{
    EachControl(*this, [](T3dControl *control) { control->Repaint(); });
}

void T3dControlList::RestoreAll(LPDIRECTDRAW7 dd)
{
    EachControl(*this, [dd](T3dControl *control) { control->RestoreSurfaces(dd); });
}

void T3dControlList::ReleaseAll()
{
    EachControl(*this, [](T3dControl *control) { control->ReleaseSurfaces(); });
}

void T3dControlList::DeleteAll()
{
    EachControl(*this, [](T3dControl *control) { delete control; });
    // Clearing after the deletes leaves no pointer to freed controls in the list.
    Clear();
}

int32_t T3dControlList::MouseDownAll(int32_t x, int32_t y, int32_t taken)
{
    return FirstTaker(*this, [&](T3dControl *control) { return control->OnMouseDown(x, y, taken); });
}

int32_t T3dControlList::MouseUpAll(int32_t x, int32_t y, int32_t taken)
{
    return FirstTaker(*this, [&](T3dControl *control) { return control->OnMouseUp(x, y, taken); });
}

int32_t T3dControlList::MouseMoveAll(int32_t x, int32_t y, int32_t hover)
{
    // Once a control answers nonzero, later siblings get no move, so their hover cursor is not
    // selected.
    return FirstTaker(*this, [&](T3dControl *control) { return control->OnMouseMove(x, y, hover); });
}

int32_t T3dControlList::KeyDownAll(WORD key)
{
    return FirstTaker(*this, [key](T3dControl *control) { return control->OnKeyDown(key); });
}

int32_t T3dControlList::KeyUpAll(WORD key)
{
    return FirstTaker(*this, [key](T3dControl *control) { return control->OnKeyUp(key); });
}

int32_t T3dControlList::CharAll(char character)
{
    return FirstTaker(*this, [character](T3dControl *control) { return control->OnChar(character); });
}

bool T3dControlList::AnyCaptured()
{
    // IsCaptured asks each child's whole subtree, so a captured descendant at any depth makes this
    // true.
    return FirstTaker(*this, [](T3dControl *control) { return control->IsCaptured(); }) != 0;
}

T3dControl *T3dControlList::FindByName(const char *name)
{
    // A null name finds nothing, and controls without a name are skipped rather than compared.
    if (!name)
        return nullptr;
    return FindInTree(*this, [name](T3dControl *control) {
        return control->GetName() && std::strcmp(control->GetName(), name) == 0;
    });
}

T3dControl *T3dControlList::FindById(int32_t id)
{
    // Ids come from next_control_id, so each constructed control has its own.
    return FindInTree(*this, [id](T3dControl *control) { return control->GetId() == id; });
}
