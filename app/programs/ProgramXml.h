#pragma once

#include "ProgramFile.h"

#include <QByteArray>
#include <QString>

class Programmer;

// Temperature-program XML files, versions "2.0" and "2.1", and the save of a program together with
// the application parameter file. No dialogs here: results carry text ids and messages for the
// window to show.
namespace programs {

// The file's bytes: declaration, elements, attributes and comments in their fixed order.
QByteArray writeProgramXml(const ProgramFileData& data);

// Reads a whole program file; nothing is created from it unless every value was read and lies in
// its range. 152 for a file that is no XML, 153 for faulty data.
ProgramLoadResult readProgramXml(const QByteArray& bytes);
// The same from a file; 152 when it cannot be read.
ProgramLoadResult loadProgramXmlFile(const QString& path);

// The path a chosen save name is written to: the chosen path, with ".xml" added unless it already
// ends in ".xml" (any case). No other part of the name is changed.
QString programXmlPath(const QString& chosenPath);
// True when writing to savePath (the path handed to saveProgramXML) would replace an existing
// file other than dialogPath, the one the save dialog named and asked about.
bool needsOverwriteQuestion(const QString& dialogPath, const QString& savePath);

struct ProgramSaveResult {
    int textId = 0;            // 272 when the program has no segments
    QString path;              // the program file written to
    bool programWritten = false;
    bool appFileWritten = false;
    QString errorText;         // the file system's message when a write failed
    bool ok() const { return programWritten && appFileWritten; }
};

// The whole save: the program file, then (only after it is safely written) the saved mark, then
// "CaldimorexApp.xml" in tempFolder (ending with a separator). A failed write leaves the mark unset.
ProgramSaveResult saveProgramXML(Programmer& store, TreeNodeRef firstSegment, const QString& path,
                                 const QString& programName, int slot, const ProgramSettings& settings,
                                 const QString& tempFolder);

// Writes bytes through a temporary file and rename (platform::writeFileSafely); errorText gets the
// reason on failure.
bool writeFileSafely(const QString& path, const QByteArray& bytes, QString* errorText);

} // namespace programs
