// The program's resources: tables declared by the program at static
// initialisation, searched by type and name.
#include <cstring>
#include <mutex>
#include <strings.h>
#include <vector>

#include "platform/kernel.h"

namespace {

struct Table {
    const ResourceEntry *entries;
    size_t count;
};

std::mutex &TablesMutex()
{
    // Never destroyed: destructors of globals still come here at exit.
    static auto &m = *new std::mutex;
    return m;
}

std::vector<Table> &Tables()
{
    // Never destroyed: destructors of globals still come here at exit.
    static auto &tables = *new std::vector<Table>;
    return tables;
}

// Ids compare as numbers, names without regard to case, as on the platform.
bool SameName(LPCSTR a, LPCSTR b)
{
    if (IS_INTRESOURCE(a) || IS_INTRESOURCE(b))
        return a == b;
    return strcasecmp(a, b) == 0;
}

} // namespace

ResourceTable::ResourceTable(const ResourceEntry *entries, size_t count) : entries_(entries), count_(count)
{
    std::lock_guard<std::mutex> lock(TablesMutex());
    Tables().push_back({entries, count});
}

ResourceTable::~ResourceTable()
{
    std::lock_guard<std::mutex> lock(TablesMutex());
    auto &tables = Tables();
    for (size_t i = 0; i < tables.size(); ++i)
        if (tables[i].entries == entries_ && tables[i].count == count_) {
            tables.erase(tables.begin() + static_cast<long>(i));
            break;
        }
}

HRSRC FindResourceA(HMODULE, LPCSTR name, LPCSTR type)
{
    if (!name || !type) {
        SetLastError(ERROR_RESOURCE_NOT_FOUND);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(TablesMutex());
    for (const Table &table : Tables())
        for (size_t i = 0; i < table.count; ++i) {
            const ResourceEntry &entry = table.entries[i];
            if (SameName(entry.type, type) && SameName(entry.name, name))
                return reinterpret_cast<HRSRC>(const_cast<ResourceEntry *>(&entry));
        }
    SetLastError(ERROR_RESOURCE_NOT_FOUND);
    return nullptr;
}

HGLOBAL LoadResource(HMODULE, HRSRC resource)
{
    if (!resource)
        return nullptr;
    return const_cast<void *>(reinterpret_cast<const ResourceEntry *>(resource)->data);
}

// Loaded resources are the program's own read-only data: nothing to lock.
LPVOID LockResource(HGLOBAL data) { return data; }

DWORD SizeofResource(HMODULE, HRSRC resource)
{
    return resource ? reinterpret_cast<const ResourceEntry *>(resource)->size : 0;
}
