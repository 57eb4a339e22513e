#pragma once

// Every export the program binds, with the Itanium-mangled name it is resolved by.
// One row per export; a test checks that each row is found in the built library.

namespace exports {

struct Entry {
    const char* library;   // file name in the program folder
    const char* function;  // readable signature
    const char* symbol;    // name passed to dlsym
};

// Device links (libFernolith.so)
inline constexpr Entry createRS232{"libFernolith.so", "createRS232(int,int,int,int,int,int)", "_Z11createRS232iiiiii"};
inline constexpr Entry createRS485{"libFernolith.so", "createRS485(int,int,int,int,int,int)", "_Z11createRS485iiiiii"};
inline constexpr Entry createSocket{"libFernolith.so", "createSocket(int,int,QString,int,int,int)", "_Z12createSocketii7QStringiii"};

// Chart views (libQuellmira.so)
inline constexpr Entry createFrames{"libQuellmira.so", "createFrames(QWidget*,QWidget*)", "_Z12createFramesP7QWidgetS0_"};
inline constexpr Entry deleteFrames{"libQuellmira.so", "deleteFrames(ScopeInterface*)", "_Z12deleteFramesP14ScopeInterface"};
inline constexpr Entry snapshotChart{"libQuellmira.so", "snapshotChart(ScopeInterface*)", "_Z13snapshotChartP14ScopeInterface"};
inline constexpr Entry chartFill{"libQuellmira.so", "chartFill(ScopeInterface*)", "_Z9chartFillP14ScopeInterface"};
inline constexpr Entry updateChartRows{"libQuellmira.so",
                                       "updateChartRows(ScopeInterface*,const double*,std::size_t,const std::vector<double>&)",
                                       "_Z15updateChartRowsP14ScopeInterfacePKdmRKSt6vectorIdSaIdEE"};

// Record files (libTessaprun.so)
inline constexpr Entry setupDataProcess{"libTessaprun.so", "setupDataProcess()", "_Z16setupDataProcessv"};

// Coding (libMorvadel.so)
inline constexpr Entry encryptBlob{"libMorvadel.so", "encryptBlob(std::shared_ptr<QBuffer>,std::shared_ptr<QBuffer>)", "_Z11encryptBlobSt10shared_ptrI7QBufferES1_"};
inline constexpr Entry decryptBlob{"libMorvadel.so", "decryptBlob(std::shared_ptr<QBuffer>,std::shared_ptr<QBuffer>,bool)", "_Z11decryptBlobSt10shared_ptrI7QBufferES1_b"};
inline constexpr Entry decryptOldBlob{"libMorvadel.so", "decryptOldBlob(std::shared_ptr<QBuffer>,std::shared_ptr<QBuffer>,QByteArray)", "_Z14decryptOldBlobSt10shared_ptrI7QBufferES1_10QByteArray"};
inline constexpr Entry encryptString{"libMorvadel.so", "encryptString(QString)", "_Z13encryptString7QString"};
inline constexpr Entry decryptString{"libMorvadel.so", "decryptString(QString)", "_Z13decryptString7QString"};
inline constexpr Entry decryptFileList{"libMorvadel.so", "decryptFileList(QString)", "_Z15decryptFileList7QString"};
inline constexpr Entry getFiles{"libMorvadel.so", "getFiles()", "_Z8getFilesv"};
inline constexpr Entry getType{"libMorvadel.so", "getType(int)", "_Z7getTypei"};
inline constexpr Entry readZykHeader{"libMorvadel.so", "readZykHeader(std::shared_ptr<QBuffer>,int)", "_Z13readZykHeaderSt10shared_ptrI7QBufferEi"};

// All rows, for the tests that check every export is present.
inline constexpr Entry all[] = {
    createFrames, deleteFrames, snapshotChart, chartFill, updateChartRows,
    createRS232, createRS485, createSocket,
    encryptBlob, decryptBlob, decryptOldBlob, encryptString, decryptString, decryptFileList, getFiles, getType,
    readZykHeader,
    setupDataProcess,
};

} // namespace exports
