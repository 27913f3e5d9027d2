/*
 * Exercises TListMy, a growable list of untyped pointers that it stores but never dereferences or
 * frees. The tests build lists through Add, InsertAt and SetCount and read them back through
 * GetItem up to GetCount with the Items helper. They pin down the storage rules: a starting
 * capacity of 64, growth by 16 and then by a quarter, and a hard limit of 10000 for both count and
 * capacity. Out-of-range calls do nothing, or return null or -1.
 */
#include "engine/tlistmy.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Distinct addresses to store; the list never dereferences them.
int cells[16];
void *const A = &cells[0];
void *const B = &cells[1];
void *const C = &cells[2];
void *const D = &cells[3];

// Copies the elements in index order and never reads a slot past GetCount, so the vector shows
// exactly what the list counts as elements.
std::vector<void *> Items(const TListMy &list)
{
    std::vector<void *> v;
    for (int i = 0; i < list.GetCount(); ++i)
        v.push_back(list.GetItem(i));
    return v;
}

void Fill(TListMy &list, std::initializer_list<void *> items)
{
    for (void *p : items)
        list.Add(p);
}

TEST(TListMy, NewListIsEmptyWithRoomFor64)
{
    TListMy list;
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetCapacity(), 64);
    EXPECT_EQ(list.GetItem(0), nullptr);
    EXPECT_EQ(list.First(), nullptr);
    EXPECT_EQ(list.Last(), nullptr);

    // Create gives a heap list with the same starting state; the test owns it and deletes it.
    TListMy *heap = TListMy::Create();
    ASSERT_NE(heap, nullptr);
    EXPECT_EQ(heap->GetCount(), 0);
    EXPECT_EQ(heap->GetCapacity(), 64);
    delete heap;
}

TEST(TListMy, AddReturnsIndexAndKeepsOrder)
{
    TListMy list;
    EXPECT_EQ(list.Add(A), 0);
    EXPECT_EQ(list.Add(nullptr), 1);
    EXPECT_EQ(list.Add(B), 2);
    EXPECT_EQ(Items(list), (std::vector<void *>{A, nullptr, B}));
    EXPECT_EQ(list.First(), A);
    EXPECT_EQ(list.Last(), B);
}

TEST(TListMy, GrowthByAddingFollowsTheRuleAndStopsBelowTheLimit)
{
    // The steps add 16 while the capacity is at most 256, then add a quarter, truncated:
    // 272+68=340, 425+106=531, 663+165=828. From 9628 the next step would be 12035, past 10000, so
    // growth stops at 9628.
    const std::vector<int> expected = {
        64, 80, 96, 112, 128, 144, 160, 176, 192, 208, 224, 240, 256,
        272, 340, 425, 531, 663, 828, 1035, 1293, 1616, 2020, 2525, 3156,
        3945, 4931, 6163, 7703, 9628};
    TListMy list;
    std::vector<int> seen = {list.GetCapacity()};
    for (int i = 0; i < 9628; ++i) {
        // Only 16 distinct addresses are cycled, so element i is &cells[i % 16], which the later
        // checks rely on.
        ASSERT_EQ(list.Add(&cells[i % 16]), i);
        if (list.GetCapacity() != seen.back())
            seen.push_back(list.GetCapacity());
        if (i == 64) { // the 65th element
            EXPECT_EQ(list.GetCapacity(), 80);
        }
        if (i == 256) { // the 257th element
            EXPECT_EQ(list.GetCapacity(), 272);
        }
    }
    EXPECT_EQ(seen, expected);
    ASSERT_EQ(list.GetCount(), 9628);

    // Full at its last growth step: refused, nothing changes.
    EXPECT_EQ(list.Add(A), -1);
    EXPECT_EQ(list.GetCount(), 9628);
    EXPECT_EQ(list.GetCapacity(), 9628);
    // Refused like Add: nothing shifts, so index 0 still holds the first element added.
    list.InsertAt(0, B);
    EXPECT_EQ(list.GetCount(), 9628);
    EXPECT_EQ(list.GetItem(0), &cells[0]);
    EXPECT_EQ(list.GetItem(9627), &cells[9627 % 16]);
}

TEST(TListMy, ListAtTheHardLimitRefusesMore)
{
    TListMy list;
    // SetCount beyond the capacity grows the storage to exactly the new count, here the limit
    // itself.
    list.SetCount(10000);
    ASSERT_EQ(list.GetCount(), 10000);
    ASSERT_EQ(list.GetCapacity(), 10000);
    list.SetItem(0, A);
    EXPECT_EQ(list.Add(B), -1);
    list.InsertAt(0, B);
    list.InsertAt(10000, B);
    EXPECT_EQ(list.GetCount(), 10000);
    EXPECT_EQ(list.GetItem(0), A);
    EXPECT_EQ(list.IndexOf(B), -1);
    // Expand returns the list itself even when it cannot grow.
    EXPECT_EQ(list.Expand(), &list);
    EXPECT_EQ(list.GetCapacity(), 10000);
}

TEST(TListMy, OutOfRangeReadsYieldNull)
{
    TListMy list;
    Fill(list, {A, B});
    EXPECT_EQ(list.GetItem(-1), nullptr);
    EXPECT_EQ(list.GetItem(2), nullptr);
    // A slot past the count is not an element, even within the storage.
    list.SetCount(1);
    EXPECT_EQ(list.GetItem(1), nullptr);
    list.Clear();
    EXPECT_EQ(list.GetItem(0), nullptr);
    EXPECT_EQ(list.First(), nullptr);
    EXPECT_EQ(list.Last(), nullptr);
}

TEST(TListMy, SetItemOnlyInsideTheCount)
{
    TListMy list;
    Fill(list, {A, B});
    list.SetItem(1, C);
    list.SetItem(2, D);
    list.SetItem(-1, D);
    EXPECT_EQ(Items(list), (std::vector<void *>{A, C}));
}

TEST(TListMy, CapacityAndCountLimits)
{
    TListMy list;
    Fill(list, {A, B, C});
    // Both values exceed 10000 and are ignored; a negative count is ignored as well.
    list.SetCount(10001);
    list.SetCapacity(10001);
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.GetCapacity(), 64);
    list.SetCount(-1);
    EXPECT_EQ(list.GetCount(), 3);

    list.SetCapacity(2); // below the count
    EXPECT_EQ(list.GetCapacity(), 64);
    list.SetCapacity(3); // shrinking to the count keeps the elements
    EXPECT_EQ(list.GetCapacity(), 3);
    EXPECT_EQ(Items(list), (std::vector<void *>{A, B, C}));
    // Setting the capacity directly to exactly 10000 is allowed, although growth by itself stops
    // at 9628.
    list.SetCapacity(10000);
    EXPECT_EQ(list.GetCapacity(), 10000);
    EXPECT_EQ(Items(list), (std::vector<void *>{A, B, C}));
    // Growth from beyond 9628 would pass the limit.
    list.Grow();
    EXPECT_EQ(list.GetCapacity(), 10000);
}

TEST(TListMy, GrowingTheStorageKeepsTheElements)
{
    TListMy list;
    Fill(list, {A, B});
    list.SetCapacity(200);
    // Raising the count inside the new storage exposes slots 2 to 199, and each must read as null.
    list.SetCount(200);
    EXPECT_EQ(list.GetItem(0), A);
    EXPECT_EQ(list.GetItem(1), B);
    for (int i = 2; i < 200; ++i)
        ASSERT_EQ(list.GetItem(i), nullptr) << i;
}

TEST(TListMy, SetCountAboveTheCountAddsNullElements)
{
    TListMy list;
    Fill(list, {A, B, C});
    // Shrinking the count moves only the count; the capacity stays.
    list.SetCount(1);
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetCapacity(), 64);
    // The slots that held B and C come back empty.
    list.SetCount(4);
    EXPECT_EQ(Items(list), (std::vector<void *>{A, nullptr, nullptr, nullptr}));
    EXPECT_EQ(list.GetCapacity(), 64);
    // Past the capacity the storage grows to exactly n.
    list.SetCount(100);
    EXPECT_EQ(list.GetCount(), 100);
    EXPECT_EQ(list.GetCapacity(), 100);
    EXPECT_EQ(list.GetItem(0), A);
    EXPECT_EQ(list.GetItem(99), nullptr);
}

TEST(TListMy, InsertAt)
{
    TListMy list;
    list.InsertAt(0, B); // into an empty list
    list.InsertAt(0, A);
    list.InsertAt(2, D); // at count: appends
    list.InsertAt(2, C);
    list.InsertAt(5, A); // count + 1: nothing
    list.InsertAt(-1, A);
    // Trace: B; then A,B; then A,B,D; then A,B,C,D. After that, indices 5 and -1 are both out of
    // range for a count of 4 and change nothing.
    EXPECT_EQ(Items(list), (std::vector<void *>{A, B, C, D}));
}

TEST(TListMy, InsertAtIntoAFullListGrowsAndShifts)
{
    TListMy list;
    for (int i = 0; i < 64; ++i)
        list.Add(&cells[i % 16]);
    // The list is full at 64, so the insert first grows it to 80 and then shifts elements 1 to 63
    // up by one.
    list.InsertAt(1, A);
    EXPECT_EQ(list.GetCount(), 65);
    EXPECT_EQ(list.GetCapacity(), 80);
    EXPECT_EQ(list.GetItem(0), &cells[0]);
    EXPECT_EQ(list.GetItem(1), A);
    for (int i = 1; i < 64; ++i)
        ASSERT_EQ(list.GetItem(i + 1), &cells[i % 16]) << i;
}

TEST(TListMy, RemoveAtShiftsLaterElementsDown)
{
    TListMy list;
    Fill(list, {A, B, C, D});
    list.RemoveAt(1);
    EXPECT_EQ(Items(list), (std::vector<void *>{A, C, D}));
    // With three elements left, index 3 is past the end and, like -1, is ignored.
    list.RemoveAt(3);
    list.RemoveAt(-1);
    EXPECT_EQ(Items(list), (std::vector<void *>{A, C, D}));
    list.RemoveAt(2);
    EXPECT_EQ(Items(list), (std::vector<void *>{A, C}));
    EXPECT_EQ(list.GetCapacity(), 64);
}

TEST(TListMy, IndexOfAndRemoveFindTheFirstOccurrence)
{
    TListMy list;
    Fill(list, {A, B, A, nullptr});
    EXPECT_EQ(list.IndexOf(A), 0);
    EXPECT_EQ(list.IndexOf(nullptr), 3);
    EXPECT_EQ(list.IndexOf(C), -1);
    // Remove returns the index it removed from and takes only the first A; the later A stays.
    EXPECT_EQ(list.Remove(A), 0);
    EXPECT_EQ(Items(list), (std::vector<void *>{B, A, nullptr}));
    EXPECT_EQ(list.Remove(C), -1);
    EXPECT_EQ(list.GetCount(), 3);
    // An element past the count is not found.
    list.SetCount(1);
    // IndexOf searches only the counted elements, so the A that was at index 1 is not found.
    EXPECT_EQ(list.IndexOf(A), -1);
}

TEST(TListMy, RemoveNulls)
{
    TListMy list;
    Fill(list, {A, nullptr, B, nullptr});
    // Compacts in place and keeps the non-null elements in their order.
    list.RemoveNulls();
    EXPECT_EQ(Items(list), (std::vector<void *>{A, B}));

    TListMy nulls;
    Fill(nulls, {nullptr, nullptr, nullptr});
    nulls.RemoveNulls();
    EXPECT_EQ(nulls.GetCount(), 0);
}

TEST(TListMy, Swap)
{
    TListMy list;
    Fill(list, {A, B, C});
    list.Swap(0, 2);
    EXPECT_EQ(Items(list), (std::vector<void *>{C, B, A}));
    // An out-of-range index on either side makes Swap do nothing.
    list.Swap(0, 3);
    list.Swap(-1, 1);
    EXPECT_EQ(Items(list), (std::vector<void *>{C, B, A}));
}

TEST(TListMy, Move)
{
    TListMy list;
    Fill(list, {A, B, C, D});
    // Move takes the element out and reinserts it at the target: removing A gives B,C,D, and
    // inserting at 2 gives B,C,A,D.
    list.Move(0, 2);
    EXPECT_EQ(Items(list), (std::vector<void *>{B, C, A, D}));
    list.Move(3, 0);
    EXPECT_EQ(Items(list), (std::vector<void *>{D, B, C, A}));
    // Moving an element to its own index changes nothing; below, a target equal to the count is
    // refused, unlike with InsertAt.
    list.Move(1, 1);
    list.Move(0, 4); // target past the end
    list.Move(0, -1);
    EXPECT_EQ(Items(list), (std::vector<void *>{D, B, C, A}));
}

TEST(TListMy, MoveFromOutOfRangeInsertsANull)
{
    TListMy list;
    Fill(list, {A, B, C});
    // The result matches reading index 7 as null and inserting that null at 1, which raises the
    // count from 3 to 4.
    list.Move(7, 1);
    EXPECT_EQ(Items(list), (std::vector<void *>{A, nullptr, B, C}));
}

TEST(TListMy, ExpandGrowsOnlyWhenFull)
{
    TListMy list;
    list.Add(A);
    // Expand grows the storage only when the count equals the capacity, and it returns the list
    // either way; the count is untouched.
    EXPECT_EQ(list.Expand(), &list);
    EXPECT_EQ(list.GetCapacity(), 64);
    list.SetCount(64);
    EXPECT_EQ(list.Expand(), &list);
    EXPECT_EQ(list.GetCapacity(), 80);
    EXPECT_EQ(list.GetCount(), 64);
}

TEST(TListMy, ClearLeavesNoStorageAndRegrowsBy16)
{
    TListMy list;
    Fill(list, {A, B, C});
    list.Clear();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetCapacity(), 0);
    // From zero capacity, growth adds 16, the same step used up to 256.
    EXPECT_EQ(list.Add(D), 0);
    EXPECT_EQ(list.GetCapacity(), 16);
    EXPECT_EQ(list.GetItem(0), D);
    // Also an insert into a list without storage.
    list.Clear();
    list.InsertAt(0, A);
    EXPECT_EQ(list.GetCapacity(), 16);
    EXPECT_EQ(Items(list), (std::vector<void *>{A}));
}

// Counts destructor runs, to show that the list never destroys what its pointers point to.
struct Counted {
    static int destroyed;
    ~Counted() { ++destroyed; }
};
int Counted::destroyed = 0;

// Its destructor sets the flag, so deleting through a TListMy pointer proves that the base
// destructor is virtual.
struct DerivedList : TListMy {
    explicit DerivedList(bool *flag) : flag_(flag) {}
    ~DerivedList() override { *flag_ = true; }
    bool *flag_;
};

TEST(TListMy, OwnsNoElementAndIsDestroyedThroughTheBase)
{
    Counted a, b;
    Counted::destroyed = 0;
    bool derived_gone = false;
    TListMy *list = new DerivedList(&derived_gone);
    list->Add(&a);
    list->Add(&b);
    list->Remove(&a);
    // Remove and Clear drop only the pointers; a and b are destroyed when the test returns, after
    // the check.
    list->Clear();
    list->Add(&b);
    delete list;
    EXPECT_TRUE(derived_gone);
    EXPECT_EQ(Counted::destroyed, 0);
}

} // namespace
