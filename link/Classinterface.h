#pragma once

// The link objects' common base and what all three links share.

#include <CCallback.h>
#include <Interface.h>

#include <QString>

#include <exception>
#include <optional>
#include <utility>

// Why a link could not set up its ports or sockets, kept for the link's creator
// (Interface::takeConstructionFailure): the exception's message, or "Unbekannter Fehler" for anything that
// is not a standard exception. The link is returned all the same. The library shows no message itself.
class ConstructionFailure {
public:
    void keep(std::exception_ptr failure);
    std::optional<QString> take() { return std::exchange(text_, std::nullopt); }

private:
    std::optional<QString> text_;
};
