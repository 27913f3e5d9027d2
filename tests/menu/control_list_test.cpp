// The control list: broadcast orders, the stop rule of input, searches,
// deleting and the list's lack of ownership.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "menu/control.h"
#include "menu/control_list.h"
#include "menu/menu_support.h"

using menutest::MenuTest;
using menutest::Probe;

namespace {

using Strings = std::vector<std::string>;

// Three recording controls a, b, c in one list, deleted with the list.
class ThreeTest : public MenuTest {
protected:
    // Adds a, b and c in that order, so a sits at index 0; the ordering tests below depend on this
    // add order.
    void SetUp() override
    {
        // The base setup runs first, before any probe is made or added to the list.
        MenuTest::SetUp();
        a = new Probe("a", &log);
        b = new Probe("b", &log);
        c = new Probe("c", &log);
        list.Add(a);
        list.Add(b);
        list.Add(c);
    }
    void TearDown() override
    {
        // DeleteAll deletes the three probes, and this must happen before the base teardown. The
        // list does not delete its controls when it is destroyed (see
        // DestroyingAListLeavesItsControlsAlive).
        list.DeleteAll();
        MenuTest::TearDown();
    }

    // All three probes share this log, and each call appends an "event:name" entry such as
    // "draw:c". A test reads the order of calls from it.
    Strings log;
    T3dControlList list;
    // These are raw pointers into the list. They stay valid until TearDown's DeleteAll.
    Probe *a = nullptr, *b = nullptr, *c = nullptr;
};

} // namespace

TEST_F(ThreeTest, DrawAllDrawsLastToFirst)
{
    // The log comes out c, b, a, so the control added first is drawn last. The null target shows
    // that DrawAll passes the surface through without using it itself.
    list.DrawAll(nullptr);
    EXPECT_EQ(log, (Strings{"draw:c", "draw:b", "draw:a"}));
}

TEST_F(ThreeTest, InputStopsAtTheFirstHandler)
{
    struct Case {
        const char *event;
        // This is the value b returns. A value of 2 stands for a completed click on mouse up, and
        // the list reports it as 1.
        int32_t handler_result;
        std::function<int32_t(T3dControlList &)> send;
    } cases[] = {
        {"down", 1, [](T3dControlList &l) { return l.MouseDownAll(5, 5, 0); }},
        {"up", 1, [](T3dControlList &l) { return l.MouseUpAll(5, 5, 0); }},
        {"up", 2, [](T3dControlList &l) { return l.MouseUpAll(5, 5, 0); }}, // a click reports 1
        {"move", 1, [](T3dControlList &l) { return l.MouseMoveAll(5, 5, 1); }},
        {"keydown", 1, [](T3dControlList &l) { return l.KeyDownAll(0x0D); }},
        {"keyup", 1, [](T3dControlList &l) { return l.KeyUpAll(0x0D); }},
        {"char", 1, [](T3dControlList &l) { return l.CharAll('x'); }},
    };
    for (const Case &k : cases) {
        const std::string e = k.event;
        log.clear();
        // Trace for the handled case: a returns 0 and passes the event on, then b returns the
        // nonzero value and the list stops with 1. c never logs.
        b->result = k.handler_result;
        EXPECT_EQ(k.send(list), 1) << e << " " << k.handler_result;
        EXPECT_EQ(log, (Strings{e + ":a", e + ":b"})) << e;

        log.clear();
        // With b returning 0, no control handles the event. Every control logs, and the list
        // returns 0.
        b->result = 0;
        EXPECT_EQ(k.send(list), 0) << e;
        EXPECT_EQ(log, (Strings{e + ":a", e + ":b", e + ":c"})) << e;
    }
}

TEST_F(ThreeTest, MouseFlagsReachEveryControlUnchanged)
{
    // Both flag values, 0 and 1, reach the last control as sent, for all three mouse broadcasts.
    list.MouseDownAll(1, 2, 1);
    EXPECT_EQ(c->last_flag, 1);
    list.MouseUpAll(1, 2, 0);
    EXPECT_EQ(c->last_flag, 0);
    list.MouseMoveAll(1, 2, 0);
    EXPECT_EQ(c->last_flag, 0);
    list.MouseMoveAll(1, 2, 1);
    EXPECT_EQ(c->last_flag, 1);
}

TEST_F(ThreeTest, ClickOfAChildIsReportedAsOne)
{
    Probe *child = new Probe("child", &log);
    child->result = 2;
    // The child's result of 2 becomes 1 in a's children list. a's OnMouseUp returns that 1, and
    // the list stops at a with 1.
    a->AddChild(child);
    EXPECT_EQ(a->OnMouseUp(0, 0, 0), 1); // the children's list turns 2 into 1
    EXPECT_EQ(list.MouseUpAll(0, 0, 0), 1);
}

TEST_F(ThreeTest, AnyCapturedFindsTheFirstCapture)
{
    EXPECT_FALSE(list.AnyCaptured());
    // Only the last control is captured, and the search still finds it.
    c->captured = 1;
    EXPECT_TRUE(list.AnyCaptured());
}

TEST_F(ThreeTest, BroadcastsWalkTheCurrentCount)
{
    // The first control appends a fourth while the broadcast runs.
    Probe *late = new Probe("late", &log);
    bool added = false;
    // The guard lets late be added only once. Adding it twice would put the same pointer in the
    // list twice, and TearDown's DeleteAll would delete it twice.
    a->on_repaint = [&] {
        if (!added) {
            list.Add(late);
            added = true;
        }
    };
    // The list grows from 3 to 4 while a repaints. late is still repainted, so the broadcast reads
    // the count at each step instead of keeping the starting count.
    list.RepaintAll();
    EXPECT_EQ(late->repaints, 1);
    EXPECT_EQ(b->repaints, 1);
}

TEST_F(MenuTest, FindByNameIsDepthFirst)
{
    T3dControlList list;
    Probe *first = new Probe("First");
    Probe *inner = new Probe("Inner");
    Probe *deep = new Probe("Target");
    Probe *unnamed = new Probe("x");
    // A control with a null name comes first. The search has to pass over it to reach the named
    // controls.
    unnamed->SetName(nullptr);
    Probe *later = new Probe("Target");
    inner->AddChild(deep);
    first->AddChild(inner);
    list.Add(unnamed);
    list.Add(first);
    list.Add(later);

    // A null query finds nothing, even though the unnamed control's name is also null.
    EXPECT_EQ(list.FindByName(nullptr), nullptr);
    // The grandchild of an earlier control wins over a later control.
    EXPECT_EQ(list.FindByName("Target"), deep);
    EXPECT_EQ(list.FindByName("Inner"), inner);
    // Only exact matches count: a different case or a prefix finds nothing.
    EXPECT_EQ(list.FindByName("target"), nullptr); // exact, case-sensitive
    EXPECT_EQ(list.FindByName("Targ"), nullptr);
    EXPECT_EQ(list.FindByName("Nothing"), nullptr);

    // FindById reaches a grandchild as well, like the name search.
    EXPECT_EQ(list.FindById(deep->GetId()), deep);
    EXPECT_EQ(list.FindById(later->GetId()), later);
    // No control has a negative id, so -5 finds nothing.
    EXPECT_EQ(list.FindById(-5), nullptr);
    // Deleting first also deletes inner and deep through its children.
    list.DeleteAll();
}

TEST_F(MenuTest, DeleteAllTwiceOnAnEmptyListLeavesItUsable)
{
    T3dControlList list;
    list.DeleteAll();
    list.DeleteAll();
    EXPECT_EQ(list.GetCount(), 0);

    bool gone = false;
    // The probe's destructor sets gone, so the test can see when it is deleted.
    Probe *p = new Probe("p", nullptr, &gone);
    // Add returns the index of the new entry, which is 0 in an empty list.
    EXPECT_EQ(list.Add(p), 0);
    EXPECT_EQ(list.FindByName("p"), p);
    list.DeleteAll();
    EXPECT_TRUE(gone);
    EXPECT_EQ(list.GetCount(), 0);
    list.DeleteAll();

    // The root does the same, as the shutdown may empty it more than once.
    gui_root.DeleteAll();
    gui_root.DeleteAll();
    // After two empty DeleteAll calls the root still accepts and counts a new control.
    gui_root.Add(new Probe("again"));
    EXPECT_EQ(gui_root.GetCount(), 1);
}

TEST_F(MenuTest, DeleteAllSkipsNullItems)
{
    T3dControlList list;
    bool gone = false;
    // A null entry is stored and counted like any other entry.
    list.Add(nullptr);
    list.Add(new Probe("p", nullptr, &gone));
    // DeleteAll passes over the null entry, still deletes p, and leaves the count at 0.
    list.DeleteAll();
    EXPECT_TRUE(gone);
    EXPECT_EQ(list.GetCount(), 0);
}

TEST_F(MenuTest, DestroyingAListLeavesItsControlsAlive)
{
    bool gone = false;
    Probe *p = new Probe("p", nullptr, &gone);
    {
        T3dControlList list;
        // The list goes out of scope here with p still in it.
        list.Add(p);
    }
    EXPECT_FALSE(gone);
    // Calling a setter on p after the list is gone shows the object is still alive.
    p->SetCaption("still here"); // the control is usable
    // The caller has to delete p itself, because no list will.
    delete p;
    EXPECT_TRUE(gone);
}

TEST_F(MenuTest, StateBroadcastsReachEveryControl)
{
    T3dControlList list;
    Probe *a = new Probe("a");
    Probe *b = new Probe("b");
    list.Add(a);
    list.Add(b);
    // MoveAll adds the same offset to every control, so b's head start of 10 is kept: a 0→3, b
    // 10→13.
    b->x = 10;

    list.MoveAll(3, 4);
    EXPECT_EQ(a->x, 3);
    EXPECT_EQ(b->x, 13);
    EXPECT_EQ(b->y, 4);

    list.EnableAll(false);
    EXPECT_FALSE(a->IsEnabled());
    EXPECT_FALSE(b->IsEnabled());
    list.EnableAll(true);
    EXPECT_TRUE(b->IsEnabled());

    b->SetFocus(true);
    // UnfocusAll clears focus on every control in the list, including the one that was focused.
    list.UnfocusAll();
    EXPECT_FALSE(b->IsFocused());

    // ShowAll reaches every control in both directions, hiding and showing.
    list.ShowAll(false);
    EXPECT_FALSE(a->IsVisible());
    EXPECT_FALSE(b->IsVisible());
    list.ShowAll(true);
    EXPECT_TRUE(a->IsVisible());
    list.DeleteAll();
}
