#include "engine/resource_losses.h"

#include <strings.h>

namespace {

std::vector<LostResource> &Losses()
{
    static std::vector<LostResource> losses;
    return losses;
}

void (*loss_sink)(const LostResource &) = nullptr;

} // namespace

void NoteLostResource(const char *name, const std::string &why)
{
    if (!name)
        return;
    for (const LostResource &loss : Losses())
        if (strcasecmp(loss.name.c_str(), name) == 0)
            return;
    Losses().push_back({name, why});
    if (loss_sink)
        loss_sink(Losses().back());
}

const std::vector<LostResource> &LostResources() { return Losses(); }

void SetLostResourceSink(void (*sink)(const LostResource &loss)) { loss_sink = sink; }

void ForgetLostResources()
{
    Losses().clear();
    loss_sink = nullptr;
}
