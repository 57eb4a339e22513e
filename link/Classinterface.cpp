#include "Classinterface.h"

#include <Prompts.h>

#include <QString>

void reportConstructionFailure(std::exception_ptr failure)
{
    QString text;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        text = QString::fromLocal8Bit(e.what());
    } catch (...) {
        text = QStringLiteral("Unbekannter Fehler");
    }
    platform::prompter().message(nullptr, QStringLiteral("Fehler"), text, platform::MessageIcon::Error);
}
