#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace platform {

// A small ini file with the behaviour the program expects of Windows' TIniFile: sections and
// key=value lines, names matched without regard to case, no quoting or escaping, keys kept in file
// order, unknown keys and sections preserved. Every write goes to disk at once, through a
// temporary file and a rename. A missing or unreadable file reads as empty; one that is there but
// could not be read whole (a folder, a pipe or a device, no permission, far too large, a read error)
// or that holds bytes no ini file holds (control characters other than tab and line ends) is never
// written over: every write then returns false. A file is written in the encoding it was read in:
// UTF-8 (with its byte order mark, where it had one) or the ANSI code page.
class IniFile {
public:
    // A file larger or longer than this is not a settings file: it counts as one that cannot be read.
    static constexpr qint64 maxFileBytes = qint64(1) << 20;
    static constexpr qsizetype maxLines = 65536;

    explicit IniFile(QString path);
    // The entries of a file's bytes held in memory, as reading the file gives them. Bound to no file:
    // writes change the entries and return false.
    static IniFile fromBytes(const QByteArray& bytes);
    // The file's bytes as a save writes them.
    QByteArray toBytes() const;

    const QString& fileName() const { return path_; }
    // There, but not read (or not an ini file): it reads as empty and every write returns false.
    bool unreadable() const { return unreadable_; }
    // There and read, but no ini file: binary bytes. Part of unreadable().
    bool notIniFile() const { return notIniFile_; }

    QString readString(const QString& section, const QString& key, const QString& defaultValue) const;
    int readInteger(const QString& section, const QString& key, int defaultValue) const;
    bool readBool(const QString& section, const QString& key, bool defaultValue) const;

    // Each returns false when the file could not be written.
    bool writeString(const QString& section, const QString& key, const QString& value);
    // Changes the entry only; save() writes what was set (several keys, one write).
    void setString(const QString& section, const QString& key, const QString& value);
    // The entries to disk; false when the file could not be written.
    bool save() const;
    bool writeInteger(const QString& section, const QString& key, int value);
    bool writeBool(const QString& section, const QString& key, bool value);

    bool sectionExists(const QString& section) const;
    bool valueExists(const QString& section, const QString& key) const;
    QStringList readSection(const QString& section) const;  // the keys, in file order
    QStringList readSections() const;
    bool eraseSection(const QString& section);
    bool deleteKey(const QString& section, const QString& key);

    // Re-reads the file from disk.
    void reload();

private:
    struct Line {
        QString key;    // empty for comments and blank lines
        QString value;
        QString raw;    // kept as it stood for lines that are not key=value
    };
    struct Section {
        QString name;
        std::vector<Line> lines;
    };

    const Section* findSection(const QString& name) const;
    Section* findSection(const QString& name);
    void parse(const QByteArray& bytes);
    QByteArray encoded(const QString& text) const;

    enum class Encoding { Utf8, Utf8WithMark, Cp1252 };

    QString path_;
    std::vector<Line> preamble_;  // lines before the first section
    std::vector<Section> sections_;
    bool unreadable_ = false;  // there, but not read: writes would replace what could not be read
    bool notIniFile_ = false;
    Encoding encoding_ = Encoding::Utf8;  // of the file as read; a new file is UTF-8
};


} // namespace platform
