#include "ProgramSession.h"

ProgramSession::ProgramSession(int n)
    : store_(n)
{
}

ProgramSession::ProgramSession(int n, ProgramRunDevice& device, ProgramRunHost& view, const CLanguage& language)
    : store_(n)
    , run_(std::make_unique<ProgramRunControl>(store_, device, view, language))
{
}

ProgramSession::~ProgramSession()
{
    run_.reset();
}
