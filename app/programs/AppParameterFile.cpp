/*
 * Turns two on/off flags into a small XML document and back, and keeps that document in the
 * temporary folder. Writing goes from the flags to bytes in memory and then through the safe file
 * writer. Loading checks that the file exists, opens and has an acceptable size before its bytes
 * reach the parser. The result separates a file that is not there from one that cannot be used, so
 * a caller can react differently to each.
 */
#include "AppParameterFile.h"

#include "XmlLite.h"
#include "ReadFile.h"
#include "SafeFile.h"

#include <QFile>
#include <QFileInfo>

namespace programs {

QString appParameterFileName()
{
    return QStringLiteral("CaldimorexApp.xml");
}

QByteArray writeAppParametersXml(const QString& version, const AppParameters& parameters)
{
    xmllite::Writer w;
    w.open(QStringLiteral("Application"), {{QStringLiteral("version"), version}});
    w.comment(QStringLiteral("Caldimorex global parameters"));
    w.open(QStringLiteral("Parameters"));
    w.typedElement(QStringLiteral("PokoEnabled"), parameters.pokoEnabled ? QStringLiteral("1") : QStringLiteral("0"),
                   QStringLiteral("u"), QStringLiteral("2"));
    w.typedElement(QStringLiteral("AIFEnabled"), parameters.aifEnabled ? QStringLiteral("1") : QStringLiteral("0"),
                   QStringLiteral("u"), QStringLiteral("2"));
    w.close();
    w.close();
    return w.finish();
}

AppParameterRead readAppParametersXml(const QByteArray& bytes)
{
    AppParameterRead result;
    QString error;
    const std::unique_ptr<xmllite::Element> root = xmllite::parse(bytes, &error);
    if (!root) {
        result.status = AppParameterRead::Faulty;
        result.detail = error;
        return result;
    }
    result.status = AppParameterRead::Loaded;
    // Reads one flag of a block and returns false only when the element is mixed or has child
    // elements. A missing element is no error and switches the flag on: a block with PokoEnabled
    // "0" and no AIFEnabled gives false and true.
    auto flag = [&result](const xmllite::Element& block, const QString& name, bool& out) {
        const xmllite::Element* e = block.child(name);
        if (e && (e->mixed || !e->children.empty())) {
            result.status = AppParameterRead::Faulty;
            result.detail = QStringLiteral("element ") + name + QStringLiteral(" holds more than a text");
            return false;
        }
        out = !(e && e->text == QLatin1String("0"));
        return true;
    };
    // The name of a block is not checked, so any child element of the root is read as parameters.
    // A root without children stays Loaded with hasParameters false.
    for (const xmllite::Element& block : root->children) {
        AppParameters p;
        if (!flag(block, QStringLiteral("PokoEnabled"), p.pokoEnabled) || !flag(block, QStringLiteral("AIFEnabled"), p.aifEnabled)) {
            // An earlier block may already have set this to true; a faulty later block withdraws
            // it.
            result.hasParameters = false;
            return result;
        }
        result.parameters = p;
        result.hasParameters = true;
    }
    return result;
}

AppParameterRead loadAppParameterFile(const QString& tempFolder)
{
    AppParameterRead result;
    if (tempFolder.isEmpty())
        return result;
    const QString path = tempFolder + appParameterFileName();
    if (!QFileInfo::exists(path))
        return result;
    QFile f(path);
    if (!platform::openRegularFile(f, &result.detail)) {
        result.status = AppParameterRead::Faulty;
        return result;
    }
    // The size is checked before readAll, so an oversized file is not taken into memory.
    if (f.size() > xmllite::maxFileSize) {
        result.status = AppParameterRead::Faulty;
        result.detail = f.errorString();
        return result;
    }
    return readAppParametersXml(f.readAll());
}

bool writeAppParameterFile(const QString& tempFolder, const QString& version, const AppParameters& parameters,
                           QString* errorText)
{
    // Without this check the bare file name would remain as the path, relative to the working
    // directory.
    if (tempFolder.isEmpty()) {
        if (errorText)
            *errorText = QStringLiteral("No private temporary folder is available.");
        return false;
    }
    return platform::writeFileSafely(tempFolder + appParameterFileName(), writeAppParametersXml(version, parameters),
                                     errorText);
}

} // namespace programs
