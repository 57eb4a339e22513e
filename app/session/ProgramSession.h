#pragma once

// A channel window's temperature programs below its pages: the store of the programs (root k of
// the program tree is slot k) and, in a programmer window, the run of one of them against the
// device. The run's device side is the channel's recording, its view side the window; the pages
// show both and forward the user's actions.
//
// Threads: user-interface thread only.

#include "Classprogrammer.h"
#include "ProgramRunControl.h"

#include <memory>

class CLanguage;

class ProgramSession {
public:
    // An editor window's: the store only.
    explicit ProgramSession(int n);
    // A programmer window's: the store and its run; device, view and language outlive the session.
    ProgramSession(int n, ProgramRunDevice& device, ProgramRunHost& view, const CLanguage& language);
    // The run goes before the store it is the host of.
    ~ProgramSession();
    ProgramSession(const ProgramSession&) = delete;
    ProgramSession& operator=(const ProgramSession&) = delete;

    Programmer& store() { return store_; }
    const Programmer& store() const { return store_; }
    // Null in an editor window.
    ProgramRunControl* run() { return run_.get(); }
    const ProgramRunControl* run() const { return run_.get(); }

private:
    Programmer store_;
    std::unique_ptr<ProgramRunControl> run_;
};
