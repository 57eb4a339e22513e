#include "ReentryGuard.h"

#include <set>
#include <utility>

namespace platform {

namespace {

// Handlers are told apart by the address of their __func__; with the object it names one handler.
std::set<std::pair<const void*, const char*>>& running()
{
    static std::set<std::pair<const void*, const char*>> handlers;
    return handlers;
}

} // namespace

ReentryGuard::ReentryGuard(const void* object, const char* handler)
    : object_(object), handler_(handler), entered_(running().insert({object, handler}).second)
{
}

ReentryGuard::~ReentryGuard()
{
    if (entered_)
        running().erase({object_, handler_});
}

bool ReentryGuard::anyRunning(const void* object)
{
    const auto it = running().lower_bound({object, nullptr});
    return it != running().end() && it->first == object;
}

} // namespace platform
