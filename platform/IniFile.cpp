#include "IniFile.h"

#include "Cp1252.h"
#include "FormatSettings.h"
#include "ReadFile.h"
#include "SafeFile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>

namespace platform {
namespace {

// False when bytes are no UTF-8.
bool decodeUtf8(QByteArrayView bytes, QString& text)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    text = utf8.decode(bytes);
    return !utf8.hasError();
}

} // namespace

IniFile::IniFile(QString path) : path_(std::move(path))
{
    reload();
}

void IniFile::reload()
{
    preamble_.clear();
    sections_.clear();
    unreadable_ = false;
    notIniFile_ = false;
    encoding_ = Encoding::Utf8;
    QFile file(path_);
    if (!openRegularFile(file)) {
        // Missing is empty; there but not to be read (a folder, a pipe, a device, no permission) is kept
        // from writes.
        unreadable_ = QFileInfo::exists(path_);
        return;
    }
    // A settings file is a few kilobytes of a few dozen lines; anything far larger is not ours. Each
    // line costs some hundred bytes held, so a damaged file of megabytes of empty lines took gigabytes
    // and seconds on the user-interface thread.
    if (file.size() > maxFileBytes) {
        unreadable_ = true;
        return;
    }
    const QByteArray bytes = file.read(maxFileBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        unreadable_ = true;
        return;
    }
    parse(bytes);
}

IniFile IniFile::fromBytes(const QByteArray& bytes)
{
    IniFile ini{QString()};
    ini.parse(bytes);
    return ini;
}

void IniFile::parse(const QByteArray& bytes)
{
    if (bytes.size() > maxFileBytes || bytes.count('\n') >= maxLines) {
        unreadable_ = true;
        return;
    }
    // Text has no control characters but tab and line ends: such a file is not a settings file, and
    // read as one and written back it would lose its bytes.
    if (std::any_of(bytes.cbegin(), bytes.cend(),
                    [](char c) { return uchar(c) < 0x20 && c != '\t' && c != '\r' && c != '\n'; })) {
        unreadable_ = true;
        notIniFile_ = true;
        return;
    }
    QString text;
    if (!decodeUtf8(bytes, text)) {
        text = fromCp1252(bytes);  // files written by older tools are ANSI
        encoding_ = Encoding::Cp1252;
    } else if (bytes.startsWith("\xEF\xBB\xBF")) {
        encoding_ = Encoding::Utf8WithMark;  // the decoder has left the mark out
    }
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);

    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (i == lines.size() - 1 && line.isEmpty())
            break;
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
            sections_.push_back(Section{trimmed.mid(1, trimmed.size() - 2).trimmed(), {}});
            continue;
        }
        Line entry;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq > 0 && !trimmed.startsWith(QLatin1Char(';'))) {
            entry.key = line.left(eq).trimmed();
            entry.value = line.mid(eq + 1).trimmed();
        }
        entry.raw = line;
        if (sections_.empty())
            preamble_.push_back(entry);
        else
            sections_.back().lines.push_back(entry);
    }
}

const IniFile::Section* IniFile::findSection(const QString& name) const
{
    for (const Section& s : sections_)
        if (s.name.compare(name, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

IniFile::Section* IniFile::findSection(const QString& name)
{
    return const_cast<Section*>(std::as_const(*this).findSection(name));
}

QString IniFile::readString(const QString& section, const QString& key, const QString& defaultValue) const
{
    if (const Section* s = findSection(section))
        for (const Line& l : s->lines)
            if (!l.key.isEmpty() && l.key.compare(key, Qt::CaseInsensitive) == 0)
                return l.value;
    return defaultValue;
}

int IniFile::readInteger(const QString& section, const QString& key, int defaultValue) const
{
    int v = 0;
    return tryStrToInt(readString(section, key, QString()), v) ? v : defaultValue;
}

bool IniFile::readBool(const QString& section, const QString& key, bool defaultValue) const
{
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

bool IniFile::writeString(const QString& section, const QString& key, const QString& value)
{
    setString(section, key, value);
    return save();
}

void IniFile::setString(const QString& section, const QString& key, const QString& value)
{
    // Line breaks would split the entry into lines of their own.
    QString clean = value;
    clean.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    Section* s = findSection(section);
    if (!s) {
        sections_.push_back(Section{section, {}});
        s = &sections_.back();
    }
    bool found = false;
    for (Line& l : s->lines)
        if (!l.key.isEmpty() && l.key.compare(key, Qt::CaseInsensitive) == 0) {
            l.value = clean;
            found = true;
            break;
        }
    if (!found) {
        // New keys go after the last key, ahead of trailing blank lines.
        auto pos = s->lines.end();
        while (pos != s->lines.begin() && (pos - 1)->key.isEmpty() && (pos - 1)->raw.trimmed().isEmpty())
            --pos;
        s->lines.insert(pos, Line{key, clean, QString()});
    }
}

bool IniFile::writeInteger(const QString& section, const QString& key, int value)
{
    return writeString(section, key, QString::number(value));
}

bool IniFile::writeBool(const QString& section, const QString& key, bool value)
{
    return writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool IniFile::sectionExists(const QString& section) const
{
    return findSection(section) != nullptr;
}

bool IniFile::valueExists(const QString& section, const QString& key) const
{
    if (const Section* s = findSection(section))
        for (const Line& l : s->lines)
            if (!l.key.isEmpty() && l.key.compare(key, Qt::CaseInsensitive) == 0)
                return true;
    return false;
}

QStringList IniFile::readSection(const QString& section) const
{
    QStringList keys;
    if (const Section* s = findSection(section))
        for (const Line& l : s->lines)
            if (!l.key.isEmpty())
                keys << l.key;
    return keys;
}

QStringList IniFile::readSections() const
{
    QStringList names;
    for (const Section& s : sections_)
        names << s.name;
    return names;
}

bool IniFile::eraseSection(const QString& section)
{
    const auto before = sections_.size();
    std::erase_if(sections_, [&](const Section& s) { return s.name.compare(section, Qt::CaseInsensitive) == 0; });
    return sections_.size() == before || save();
}

bool IniFile::deleteKey(const QString& section, const QString& key)
{
    Section* s = findSection(section);
    if (!s)
        return true;
    const auto before = s->lines.size();
    std::erase_if(s->lines, [&](const Line& l) { return !l.key.isEmpty() && l.key.compare(key, Qt::CaseInsensitive) == 0; });
    return s->lines.size() == before || save();
}

bool IniFile::save() const
{
    // Written over, a file that could not be read would lose every entry but the ones written now.
    if (unreadable_ || path_.isEmpty())
        return false;
    return writeFileSafely(path_, toBytes());
}

QByteArray IniFile::toBytes() const
{
    QString text;
    auto emitLine = [&text](const Line& l) {
        text += l.key.isEmpty() ? l.raw : l.key + QLatin1Char('=') + l.value;
        text += QLatin1String("\r\n");
    };
    for (const Line& l : preamble_)
        emitLine(l);
    for (const Section& s : sections_) {
        text += QLatin1Char('[') + s.name + QLatin1String("]\r\n");
        for (const Line& l : s.lines)
            emitLine(l);
    }
    return encoded(text);
}

QByteArray IniFile::encoded(const QString& text) const
{
    if (encoding_ == Encoding::Cp1252 && fitsCp1252(text)) {
        // An ANSI file stays ANSI, unless its bytes would read back as UTF-8 (and so as another
        // text); a character the code page lacks is never written as '?'.
        const QByteArray ansi = toCp1252(text);
        QString asUtf8;
        if (!decodeUtf8(ansi, asUtf8))
            return ansi;
    }
    QByteArray bytes = text.toUtf8();
    if (encoding_ == Encoding::Utf8WithMark)
        bytes.prepend("\xEF\xBB\xBF");
    return bytes;
}

} // namespace platform
