// A name held in storage of its own. Assigning a text copies it, so a name
// never outlives the string it was given from, and freeing it is the
// holder's alone. Reads as the zero-terminated text it holds, or null when
// none was given (a null name matches no name test).
#pragma once

#include <cstring>

class OwnedName {
public:
    OwnedName() = default;
    OwnedName(const char *text) { Assign(text); }
    OwnedName(const OwnedName &other) { Assign(other.text_); }
    OwnedName &operator=(const OwnedName &other)
    {
        Assign(other.text_);
        return *this;
    }
    OwnedName &operator=(const char *text)
    {
        Assign(text);
        return *this;
    }
    ~OwnedName() { delete[] text_; }

    operator const char *() const { return text_; }
    const char *c_str() const { return text_; }

private:
    // The copy is made before the old text goes: `text` may point into it.
    void Assign(const char *text)
    {
        char *copy = nullptr;
        if (text) {
            const size_t n = std::strlen(text);
            copy = new char[n + 1];
            std::memcpy(copy, text, n + 1);
        }
        delete[] text_;
        text_ = copy;
    }

    char *text_ = nullptr;
};
