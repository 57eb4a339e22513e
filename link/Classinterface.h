#pragma once

// The link objects' common base and what all three links share.

#include <CCallback.h>
#include <Interface.h>

#include <exception>

// Shows why a link could not set up its ports or sockets: the exception's message, or "Unbekannter Fehler"
// for anything that is not a standard exception. Caption "Fehler", OK only. The link is returned all the same.
void reportConstructionFailure(std::exception_ptr failure);
