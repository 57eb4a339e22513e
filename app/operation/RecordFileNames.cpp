#include "RecordFileNames.h"

#include "Classlanguage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <string_view>

namespace operation {

namespace {

const QString csvExtension = QStringLiteral(".csv");
const QString codedExtension = QStringLiteral(".zyk");

// Enough for any real recording; keeps a folder full of old files from turning into a long search.
constexpr int maxNameTries = 10000;

// A save writes a record file through a temporary file beside it, named after it with ".XXXXXX" added.
constexpr qsizetype temporarySuffixBytes = 7;

// The longest file name that every file system a recording may go to takes.
constexpr long maxNameBytes = 255;

// The folder's limit, or the system's usual one when the folder cannot say (it may not exist yet).
long folderLimit(const QByteArray& folder, int name, long fallback)
{
    const long limit = ::pathconf(folder.isEmpty() ? "." : folder.constData(), name);
    return limit > 0 ? limit : fallback;
}

// The probe the name checks use; empty for probeNewFile.
struct ProbeSlot {
    std::mutex mutex;
    FileProbe probe;
};

ProbeSlot& probeSlot()
{
    static ProbeSlot s;
    return s;
}

FileProbe currentProbe()
{
    ProbeSlot& s = probeSlot();
    std::lock_guard lock(s.mutex);
    return s.probe ? s.probe : FileProbe(probeNewFile);
}

constexpr std::string_view temporaryLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// What FAT and exFAT refuse in a name besides the control characters.
constexpr std::u16string_view mediaRefused = u"\"*/:<>?\\|";

// A save's temporary file: the file's name with "." and six random letters added, as the writer makes it.
QByteArray temporaryNameFor(const QByteArray& file)
{
    QByteArray name = file + '.';
    for (int i = 0; i < 6; ++i)
        name += temporaryLetters[QRandomGenerator::global()->bounded(int(temporaryLetters.size()))];
    return name;
}

bool refusedOnMedia(char16_t c)
{
    return c < 0x20 || mediaRefused.find(c) != std::u16string_view::npos;
}

bool fileExists(const QString& path)
{
    // A dangling symlink or a folder of that name also blocks the name.
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

QString recordFileName(const QString& basePath, int channel, int counter)
{
    return basePath + QLatin1Char('_') + QString::number(channel) + QString::number(counter) + csvExtension;
}

QString codedCopyName(const QString& recordFile)
{
    const qsizetype slash = recordFile.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = recordFile.lastIndexOf(QLatin1Char('.'));
    // A dot that starts the file name ("/x/.csv") is a hidden file's name, not an extension.
    if (dot > slash + 1)
        return recordFile.left(dot) + codedExtension;
    return recordFile + codedExtension;
}

namespace {

QString resolvedPath(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    if (!canonical.isEmpty())
        return canonical;
    const QString folder = QDir(info.absolutePath()).canonicalPath();
    return (folder.isEmpty() ? QDir::cleanPath(info.absolutePath()) : folder) + QLatin1Char('/') + info.fileName();
}

} // namespace

bool sameFilePath(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    return resolvedPath(a) == resolvedPath(b);
}

QString recordNameProposal(int serialNumber, int channel)
{
    if (serialNumber == 0)
        return QStringLiteral("default");
    return QString::number(serialNumber) + QLatin1Char('_') + QString::number(channel) + QLatin1Char('1');
}

RecordNames recordNamesFromChoice(const QString& chosenPath, const QString& proposal, int channel)
{
    QString name = QDir::fromNativeSeparators(chosenPath);
    if (name.endsWith(csvExtension, Qt::CaseSensitive))
        name.chop(csvExtension.size());

    const QString tail = QLatin1Char('_') + QString::number(channel) + QLatin1Char('1');
    const bool serialForm = proposal != QStringLiteral("default") && proposal.endsWith(tail);
    RecordNames names;
    if (serialForm && name.endsWith(proposal) && name.size() > tail.size()) {
        names.firstPath = name + csvExtension;
        names.basePath = name.left(name.size() - tail.size());
    } else {
        names.basePath = name;
        names.firstPath = recordFileName(name, channel, 1);
    }
    names.baseName = QFileInfo(names.basePath).fileName();
    return names;
}

bool recordBaseInUse(const QString& basePath, int channel)
{
    const QFileInfo base(basePath);
    const QDir dir = base.dir();
    const QString prefix = base.fileName() + QLatin1Char('_') + QString::number(channel);
    const QRegularExpression numbered(QStringLiteral("^%1[0-9]+\\.(csv|zyk)$")
                                          .arg(QRegularExpression::escape(prefix)));
    // No wildcard filter: a base name may hold '[' or '*' itself.
    const QStringList entries = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System);
    for (const QString& entry : entries)
        if (numbered.match(entry).hasMatch())
            return true;
    return false;
}

std::optional<RecordNames> freeRecordNamesIn(const QString& folder, const QString& proposal, int channel)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return std::nullopt;
    QString stem = proposal;
    const QString tail = QLatin1Char('_') + QString::number(channel) + QLatin1Char('1');
    if (stem != QStringLiteral("default") && stem.endsWith(tail))
        stem.chop(tail.size());
    if (stem.isEmpty() || stem.contains(QLatin1Char('/')))
        stem = QStringLiteral("default");

    const QDir dir(folder);
    for (int k = 1; k <= maxNameTries; ++k) {
        const QString base =
            dir.filePath(k == 1 ? stem : stem + QLatin1Char('-') + QString::number(k));
        if (recordBaseInUse(base, channel))
            continue;
        RecordNames names;
        names.basePath = base;
        names.baseName = QFileInfo(base).fileName();
        names.firstPath = recordFileName(base, channel, 1);
        return names;
    }
    return std::nullopt;
}

QString recordFolderProblem(const QString& folder, bool german)
{
    // A hidden name no recording uses, removed when the probe goes.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".caldimorex-XXXXXX")));
    if (probe.open())
        return QString();
    // The system's text alone misleads: a folder that takes no file at all (/proc) reads "No such file or
    // directory". The reason says what it means for the user, the system's text stands beside it.
    const QFileInfo info(folder);
    const int reason = !info.exists()       ? CLanguage::textFolderMissing
                       : !info.isDir()      ? CLanguage::textNotAFolder
                       : !info.isWritable() ? CLanguage::textFolderNotWritable
                                            : CLanguage::textFolderTakesNoFile;
    const int language = german ? CLanguage::German : CLanguage::English;
    return CLanguage::getTextForLanguage(language, CLanguage::textFolderReason)
        .arg(CLanguage::getTextForLanguage(language, reason), probe.errorString());
}

int probeNewFile(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    ::close(fd);
    ::unlink(path.constData());
    return 0;
}

FileProbe installFileProbe(FileProbe probe)
{
    ProbeSlot& s = probeSlot();
    std::lock_guard lock(s.mutex);
    std::swap(s.probe, probe);
    return probe;
}

QString mediaRefusedCharacters(const QString& name)
{
    QStringList found;
    for (const QChar c : name) {
        if (!refusedOnMedia(c.unicode()))
            continue;
        // A control character cannot be seen: its code stands for it.
        const uint code = c.unicode();
        const QString shown = code < 0x20 ? QStringLiteral("U+%1").arg(code, 4, 16, QLatin1Char('0')).toUpper() : QString(c);
        if (!found.contains(shown))
            found << shown;
    }
    return found.join(QLatin1Char(' '));
}

int recordNameRefusal(const QString& file)
{
    const QFileInfo info(file);
    const int error = currentProbe()(temporaryNameFor(QFile::encodeName(info.absoluteFilePath())));
    // Any other answer is not about the name: a file of that very name there already (EEXIST, and it stays
    // as it was) even shows that the folder takes it.
    if (error != EINVAL && error != ENOENT && error != EILSEQ)
        return 0;
    // A missing folder answers ENOENT too: that is the folder's trouble, not the name's.
    return QFileInfo(info.absolutePath()).isDir() ? error : 0;
}

QString recordNameProblem(const QString& basePath, int channel, bool german)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(basePath).absolutePath());
    if (QString tooLong = recordNameProblem(basePath, channel, german, folderLimit(folder, _PC_NAME_MAX, NAME_MAX),
                                            folderLimit(folder, _PC_PATH_MAX, PATH_MAX));
        !tooLong.isEmpty())
        return tooLong;
    // Linux takes any character but '/' in a name; a USB stick's FAT or exFAT refuses more (with EINVAL, or
    // ENOENT that reads like a missing folder), which only trying the name there finds. Every numbered file
    // and its coded copy differ from the first file in digits and extension alone.
    const int error = recordNameRefusal(recordFileName(basePath, channel, 1));
    if (error == 0)
        return QString();
    const QString characters = mediaRefusedCharacters(QFileInfo(basePath).fileName());
    const int language = german ? CLanguage::German : CLanguage::English;
    const QString reason =
        characters.isEmpty()
            ? CLanguage::getTextForLanguage(language, CLanguage::textRecordNameRefused)
            : CLanguage::getTextForLanguage(language, CLanguage::textRecordNameCharactersRefused).arg(characters);
    return CLanguage::getTextForLanguage(language, CLanguage::textFolderReason)
        .arg(reason, QString::fromLocal8Bit(std::strerror(error)));
}

QString recordNameProblem(const QString& basePath, int channel, bool german, long nameMax, long pathMax)
{
    const QFileInfo base(basePath);
    const QByteArray folder = QFile::encodeName(base.absolutePath());
    const qsizetype baseBytes = QFile::encodeName(base.fileName()).size();
    // The coded copy's name is as long as the record file's; the counter goes up to INT_MAX at most.
    const qsizetype added =
        QFile::encodeName(recordFileName(QString(), channel, INT_MAX)).size() + temporarySuffixBytes;
    // Linux answers 1530 (255 times 6) on vfat and exFAT, which take only 255 UTF-16 units; 255 bytes fit
    // there whatever the characters are.
    const long nameBytes = std::min<long>(nameMax, maxNameBytes);
    // The path and its terminating zero byte.
    const qsizetype allowed = std::min<qsizetype>(nameBytes - added, pathMax - 1 - (folder.size() + 1) - added);
    if (baseBytes <= allowed)
        return QString();
    const int language = german ? CLanguage::German : CLanguage::English;
    return CLanguage::getTextForLanguage(language, CLanguage::textRecordNameTooLong)
        .arg(std::max<qsizetype>(allowed, 0))
        .arg(added);
}

std::optional<int> nextFreeRecordCounter(const QString& basePath, int channel, int current, bool codedCopy)
{
    for (int k = 1; k <= maxNameTries; ++k) {
        if (current > INT_MAX - k)
            break;
        const int candidate = current + k;
        const QString file = recordFileName(basePath, channel, candidate);
        if (fileExists(file) || (codedCopy && fileExists(codedCopyName(file))))
            continue;
        return candidate;
    }
    return std::nullopt;
}

} // namespace operation
