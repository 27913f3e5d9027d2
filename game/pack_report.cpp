#include "game/pack_report.h"

#include <cstdio>
#include <string>
#include <vector>

#include "engine/resource_losses.h"
#include "engine/resource_pack.h"
#include "game/display_setup.h"
#include "game/startup_assets.h"
#include "platform/kernel.h"

const char *const kPackFileName = "\\kelvara.pak";

namespace {

// Debugger output goes to stderr here too, so the message is written once.
void Complain(const std::string &text) { std::fprintf(stderr, "vexmoor_mg: %s\n", text.c_str()); }

// The pack's path as the player's file manager shows it; its bare name
// when there is no Windows directory to hold it.
std::string PackName(const ResourcePack &pack)
{
    std::string name = pack.GetPath()[0] ? pack.GetPath() : kPackFileName + 1;
    for (char &c : name)
        if (c == '\\')
            c = '/';
    return name;
}

const char *const kRunsBare = "; the game runs without pictures, models and sounds";

// Why the pack could not be opened: what stands in its place, when that is
// not a file, else the open's error.
std::string WhyNotOpened(const ResourcePack &pack)
{
    const std::string what = NotAFileAt(pack.GetPath());
    return what.empty() ? OpenErrorWords(pack.GetOpenError()) : "it is " + what + ", not a file";
}

// Where and why the pack's directory stopped; empty when it was read whole.
std::string DirectoryDamage(const ResourcePack &pack)
{
    const int32_t listed = pack.GetListedCount(), read = pack.GetCount();
    const std::string lost = std::to_string(listed - read);
    const char *record = nullptr;
    switch (pack.GetDirectoryEnd()) {
    case DirectoryEnd::kWhole: return "";
    case DirectoryEnd::kShortHeader: return "it is shorter than its 8-byte header";
    case DirectoryEnd::kNoData: return "it lists " + std::to_string(listed) + " entries but holds no data";
    case DirectoryEnd::kDataPastEnd:
        return "its data size (" + std::to_string(pack.GetDataSize()) + " bytes) runs past the end of the file";
    case DirectoryEnd::kListFull:
        return "it lists " + std::to_string(listed) + " entries, more than the " + std::to_string(read) +
               " the game can keep in its list, so the last " + lost + " are left out";
    case DirectoryEnd::kRecordPastEnd: record = "a record runs past the end of the file"; break;
    case DirectoryEnd::kEmptyName: record = "a name of length 0"; break;
    case DirectoryEnd::kBadName: record = "a name without its end"; break;
    case DirectoryEnd::kDataOutside: record = "an entry whose data lies outside the data area"; break;
    }
    return "its directory stops at entry " + std::to_string(read + 1) + " of " + std::to_string(listed) + " (" +
           record + "), so " + lost + " entries are lost";
}

// The first few names of a list and how many more there are.
std::string FirstNames(const std::vector<std::string> &names, size_t most = 5)
{
    const size_t shown = names.size() < most ? names.size() : most;
    std::string text;
    for (size_t i = 0; i < shown; ++i)
        text += (i ? ", " : "") + names[i];
    if (names.size() > shown)
        text += " and " + std::to_string(names.size() - shown) + " more";
    return text;
}

const char *const kNoMemory = "the game ran out of memory for it";

std::string Entries(size_t n) { return std::to_string(n) + (n == 1 ? " entry" : " entries"); }

// The lost entries, each with why; the first few and how many more. Those
// the memory ran out for are no fault of the pack and are said apart.
std::string LossList(const std::vector<LostResource> &all)
{
    std::vector<LostResource> losses;
    std::vector<std::string> no_memory;
    for (const LostResource &loss : all)
        if (loss.why == kNoMemory)
            no_memory.push_back(loss.name);
        else
            losses.push_back(loss);
    std::string text;
    if (!losses.empty()) {
        const size_t shown = losses.size() < 3 ? losses.size() : 3;
        text = Entries(losses.size()) + " the game asked for cannot be read: ";
        for (size_t i = 0; i < shown; ++i)
            text += (i ? ", " : "") + losses[i].name + " (" + losses[i].why + ")";
        if (losses.size() > shown)
            text += " and " + std::to_string(losses.size() - shown) + " more";
    }
    if (!no_memory.empty())
        text += (text.empty() ? "" : "; ") + std::string("the game ran out of memory for ") +
                Entries(no_memory.size()) + " it asked for: " + FirstNames(no_memory, 3);
    return text;
}

// The names of `names` that the pack does not hold.
std::vector<std::string> NotInPack(const ResourcePack &pack, const std::vector<std::string> &names)
{
    std::vector<std::string> missing;
    for (const std::string &n : names)
        if (pack.Find(n.c_str()) < 0)
            missing.push_back(n);
    return missing;
}

// What the player can do about a pack that is not the one the game came
// with: the launcher links the default pack where there is none.
std::string WhatToDo(const std::string &name)
{
    return "; removing " + name + " (the file, or the link) brings the default pack back at the next start "
           "through the game's launcher";
}

// What the pack lacks of what the game asks for, by kind; empty when it
// lacks nothing.
std::string Lacking(const ResourcePack &pack, const AskedAssets &asked)
{
    std::vector<std::string> pictures = NotInPack(pack, asked.pictures_at_start);
    const std::vector<std::string> later = NotInPack(pack, asked.pictures_later);
    pictures.insert(pictures.end(), later.begin(), later.end());
    const struct {
        std::vector<std::string> names;
        const char *what;
    } kinds[] = {{pictures, "the pictures the game shows"},
                 {NotInPack(pack, asked.models), "the models it draws"},
                 {NotInPack(pack, asked.samples), "the sounds it plays"}};
    std::string text;
    for (const auto &kind : kinds)
        if (!kind.names.empty())
            text += (text.empty() ? "" : "; and ") + std::to_string(kind.names.size()) + " of " + kind.what + ": " +
                    FirstNames(kind.names, 3);
    return text;
}

// A loss's why without its figures: losses of one cause then read the same.
std::string WithoutFigures(const std::string &why)
{
    std::string cause;
    for (char c : why)
        if (c < '0' || c > '9')
            cause += c;
    return cause;
}

const ResourcePack *reported_pack = nullptr;
std::vector<std::string> said_causes;

// A loss after start-up (a picture first drawn), said as it happens unless
// one of its cause was said already.
void SayLaterLoss(const LostResource &loss)
{
    const std::string cause = WithoutFigures(loss.why);
    for (const std::string &said : said_causes)
        if (said == cause)
            return;
    said_causes.push_back(cause);
    const std::string name = PackName(*reported_pack);
    if (loss.why == kNoMemory)
        Complain("the game ran out of memory for " + loss.name + " of the resource pack " + name +
                 "; the game runs without it");
    else
        Complain("the resource pack " + name + ": " + loss.name + " cannot be read (" + loss.why +
                 "); the game runs without it");
}

} // namespace

bool ReportUnusablePack(const ResourcePack &pack)
{
    const std::string name = PackName(pack);
    if (!pack.GetPath()[0]) {
        Complain("cannot read the resource pack " + name + ": there is no Windows directory to find it in" +
                 kRunsBare);
        return true;
    }
    if (pack.GetOpenError() == ERROR_STOPPED_ON_SYMLINK) {
        Complain("the resource pack " + name + " is missing: it is a link to a file that is not there, and the game "
                 "makes no file through a link" + kRunsBare);
        return true;
    }
    if (pack.GetOpenError() != ERROR_SUCCESS) {
        Complain("cannot read the resource pack " + name + ": " + WhyNotOpened(pack) + kRunsBare);
        return true;
    }
    if (pack.GetCount() == 0) {
        const std::string damage = DirectoryDamage(pack);
        if (pack.WasCreated())
            Complain("the resource pack " + name + " was missing; an empty one was made in its place" + kRunsBare);
        else if (damage.empty())
            Complain("the resource pack " + name + " is empty: it lists no entry" + kRunsBare);
        else
            Complain("the resource pack " + name + " is damaged: " + damage + kRunsBare + WhatToDo(name));
        return true;
    }
    if (!pack.CanExtract()) {
        Complain("cannot write files in the temporary directory " + std::string(pack.GetTempDir()) +
                 " (missing, not writable or full) to read the resource pack " + name +
                 " through; the game runs without pictures, models and sounds");
        return true;
    }
    return false;
}

void ReportPackLosses(const ResourcePack &pack)
{
    const AskedAssets asked = AskedStartupAssets();
    std::vector<std::string> all = asked.pictures_at_start;
    for (const auto *list : {&asked.pictures_later, &asked.models, &asked.samples})
        all.insert(all.end(), list->begin(), list->end());
    const std::vector<std::string> missing = NotInPack(pack, all);
    std::string damage = DirectoryDamage(pack);
    if (!damage.empty())
        damage += missing.empty() ? "; nothing the game asks for is among them"
                                  : "; the game misses " + std::to_string(missing.size()) +
                                        " of the resources it asks for: " + FirstNames(missing);
    const std::vector<LostResource> &losses = LostResources();
    const std::string name = PackName(pack);

    if (!LoadingPictureShown() && !AnyStartupAssetLoaded()) {
        std::string why = damage;
        if (why.empty() && !losses.empty())
            why = LossList(losses);
        if (why.empty()) {
            // Pictures drawn later load then: only what is loaded at start
            // can be blamed.
            std::vector<std::string> at_start = asked.pictures_at_start;
            at_start.insert(at_start.end(), asked.models.begin(), asked.models.end());
            const size_t held = at_start.size() - NotInPack(pack, at_start).size();
            const size_t later = asked.pictures_later.size() - NotInPack(pack, asked.pictures_later).size();
            why = held == 0 ? "none of its " + std::to_string(pack.GetCount()) + " entries is one of the " +
                                  std::to_string(at_start.size()) + " pictures and models loaded at start"
                            : "the " + std::to_string(held) + " pictures and models loaded at start that it "
                                                              "holds cannot be read (damaged entries)";
            if (later > 0)
                why += " (the " + std::to_string(later) + " pictures it holds that are drawn later load then)";
        }
        Complain("the resource pack " + name + " gave the game no picture and no model at start: " + why +
                 "; the game runs without them" + WhatToDo(name));
        return;
    }
    if (!damage.empty())
        Complain("the resource pack " + name + " is damaged: " + damage + "; the game runs without them" +
                 WhatToDo(name));
    else if (const std::string lacking = Lacking(pack, asked); !lacking.empty())
        Complain("the resource pack " + name + " lacks " + lacking + "; the game runs without them" +
                 WhatToDo(name));
    if (!losses.empty())
        Complain("the resource pack " + name + ": " + LossList(losses) + "; the game runs without them");
}

void SayLossesAsTheyHappen(const ResourcePack &pack)
{
    reported_pack = &pack;
    for (const LostResource &loss : LostResources())
        said_causes.push_back(WithoutFigures(loss.why));
    SetLostResourceSink(SayLaterLoss);
}
