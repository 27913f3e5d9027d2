/*
 * Keeps a pointer array and a count of used slots. Add and InsertAt call Grow when count reaches
 * capacity, and Grow resizes through SetCapacity, which copies the kept slots into fresh zeroed
 * storage and refuses sizes below count or above kMaxCapacity. Removal shifts later elements down
 * one slot, so the index of every element after a removed one drops by one.
 */
#include "engine/tlistmy.h"

#include <new>

TListMy::TListMy() : count(0), capacity(64), items(new void *[64]())
{
}

TListMy::~TListMy()
{
    Clear();
    count = 0;
}

TListMy *TListMy::Create()
{
    return new (std::nothrow) TListMy();
}

void *TListMy::GetItem(int32_t index) const
{
    if (index < 0 || index >= count || !items)
        return nullptr;
    return items[index];
}

void TListMy::SetItem(int32_t index, void *item)
{
    if (index >= 0 && index < count)
        items[index] = item;
}

int32_t TListMy::Add(void *item)
{
    if (count == capacity)
        Grow();
    // Growth stops at the last step of the rule below the limit (9628 slots
    // from the initial 64); a full list then refuses the element.
    if (count == capacity)
        return -1;
    items[count] = item;
    return count++;
}

void TListMy::InsertAt(int32_t index, void *item)
{
    if (index < 0 || index > count)
        return;
    if (count == capacity)
        Grow();
    if (count == capacity)
        return;
    // Shifts from the end backwards so no element is overwritten before it has been moved.
    for (int32_t i = count; i > index; --i)
        items[i] = items[i - 1];
    items[index] = item;
    ++count;
}

void TListMy::RemoveAt(int32_t index)
{
    if (index < 0 || index >= count)
        return;
    --count;
    for (int32_t i = index; i < count; ++i)
        items[i] = items[i + 1];
}

int32_t TListMy::IndexOf(const void *item) const
{
    for (int32_t i = 0; i < count; ++i)
        if (items[i] == item)
            return i;
    return -1;
}

int32_t TListMy::Remove(const void *item)
{
    int32_t index = IndexOf(item);
    if (index >= 0)
        RemoveAt(index);
    return index;
}

void TListMy::RemoveNulls()
{
    // Walks from the end so each removal shifts only elements that were already checked.
    for (int32_t i = count - 1; i >= 0; --i)
        if (!items[i])
            RemoveAt(i);
}

void TListMy::Swap(int32_t a, int32_t b)
{
    if (a < 0 || a >= count || b < 0 || b >= count)
        return;
    void *t = items[a];
    items[a] = items[b];
    items[b] = t;
}

void TListMy::Move(int32_t from, int32_t to)
{
    if (from == to || to < 0 || to >= count)
        return;
    void *item = GetItem(from);
    RemoveAt(from);
    InsertAt(to, item);
}

TListMy *TListMy::Expand()
{
    if (count == capacity)
        Grow();
    return this;
}

void TListMy::Grow()
{
    // Example: 64 grows by 16 to 80; above 256 the step is a quarter, so 320 grows by 80 to 400.
    int32_t step = capacity <= 256 ? 16 : capacity / 4;
    SetCapacity(capacity + step);
}

void TListMy::SetCapacity(int32_t n)
{
    // A refused size leaves the list as it was, so callers compare count with capacity afterwards,
    // as Add and InsertAt do.
    if (n < count || n > kMaxCapacity || n == capacity)
        return;
    void **fresh = nullptr;
    if (n > 0) {
        fresh = new void *[n]();
        int32_t keep = n < capacity ? n : capacity;
        for (int32_t i = 0; i < keep; ++i)
            fresh[i] = items[i];
    }
    delete[] items;
    items = fresh;
    capacity = n;
}

void TListMy::SetCount(int32_t n)
{
    if (n < 0 || n > kMaxCapacity)
        return;
    if (n > capacity)
        SetCapacity(n);
    for (int32_t i = count; i < n; ++i)
        items[i] = nullptr;
    count = n;
}

void TListMy::Clear()
{
    // The count goes to zero first, since SetCapacity refuses any size below the count.
    SetCount(0);
    SetCapacity(0);
}
