#pragma once

#include <QByteArray>
#include <QString>

// "CaldimorexApp.xml": whether the programs set the floating contact and analogue output 1.
namespace programs {

struct AppParameters {
    bool pokoEnabled = false;   // floating contact used (cmbPoko item 1)
    bool aifEnabled = false;    // analogue output 1 used (cmbStirrer item 1)
};

QString appParameterFileName();  // "CaldimorexApp.xml"

QByteArray writeAppParametersXml(const QString& version, const AppParameters& parameters);

struct AppParameterRead {
    enum Status { Absent, Loaded, Faulty };
    Status status = Absent;
    // Loaded with no parameter block leaves the editor's choices alone.
    bool hasParameters = false;
    AppParameters parameters;
    QString detail;
};

// Every parameter block of the document element counts, the last one decides; a flag is off only
// for the exact text "0". Faulty for a file that is no XML.
AppParameterRead readAppParametersXml(const QByteArray& bytes);
// Absent when the file does not exist.
AppParameterRead loadAppParameterFile(const QString& tempFolder);

// Writes the file in tempFolder (ending with a separator) through a temporary file: after a program
// save, and over a faulty file, which a load replaces with the flags in force. False with the reason
// in errorText when it could not be written.
bool writeAppParameterFile(const QString& tempFolder, const QString& version, const AppParameters& parameters,
                           QString* errorText);

} // namespace programs
