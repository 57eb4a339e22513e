#pragma once

// A handler that opens a modal box runs a nested event loop; while the box is open the same handler
// can be called again (a timer, a queued call, a button pressed through the accessibility interface,
// which a modal box does not stop). The inner call would act on what the outer call still holds, and
// may free it. The guard lets only the outermost call of a handler on an object run:
//
//     const platform::ReentryGuard guard(this, __func__);
//     if (!guard)
//         return;
//
// User-interface thread only.
namespace platform {

class ReentryGuard {
public:
    ReentryGuard(const void* object, const char* handler);
    ~ReentryGuard();
    ReentryGuard(const ReentryGuard&) = delete;
    ReentryGuard& operator=(const ReentryGuard&) = delete;

    // False when the handler was already running on the object: the caller returns at once.
    explicit operator bool() const { return entered_; }

    // Whether any guarded handler of the object is on the stack (its deletion must wait).
    static bool anyRunning(const void* object);

private:
    const void* object_;
    const char* handler_;
    bool entered_;
};

} // namespace platform
