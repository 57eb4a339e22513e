/*
 * Rethrows the stored exception to learn its type and keeps a text for it.
 */
#include "Classinterface.h"

void ConstructionFailure::keep(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        text_ = QString::fromLocal8Bit(e.what());
    } catch (...) {
        text_ = QStringLiteral("Unbekannter Fehler");
    }
}
