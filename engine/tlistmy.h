// TListMy: the one container of the system, an ordered growable array of
// untyped pointers. The list never owns what its elements point to.
#pragma once

#include <cstdint>

class TListMy {
public:
    // No list ever holds more slots than this.
    static const int32_t kMaxCapacity = 10000;

    TListMy();
    virtual ~TListMy();

    TListMy(const TListMy &) = delete;
    TListMy &operator=(const TListMy &) = delete;

    // A list on the heap; null when the allocation fails.
    static TListMy *Create();

    int32_t GetCount() const { return count; }
    int32_t GetCapacity() const { return capacity; }

    // Null for an index outside 0..count-1 or when there is no storage.
    void *GetItem(int32_t index) const;
    void *First() const { return GetItem(0); }
    void *Last() const { return GetItem(count - 1); }
    void SetItem(int32_t index, void *item);

    // Appends; returns the new element's index, or -1 when the list is full
    // at its limit and cannot grow (the list is then left unchanged).
    int32_t Add(void *item);
    void InsertAt(int32_t index, void *item);
    void RemoveAt(int32_t index);
    int32_t IndexOf(const void *item) const;
    int32_t Remove(const void *item);
    void RemoveNulls();
    void Swap(int32_t a, int32_t b);
    void Move(int32_t from, int32_t to);

    TListMy *Expand();
    void Grow();
    void SetCapacity(int32_t n);
    void SetCount(int32_t n);
    // No elements and no storage afterwards.
    void Clear();

protected:
    int32_t count;
    int32_t capacity;
    void **items;
};
