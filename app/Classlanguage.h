#pragma once

#include <QString>

#include <atomic>

// The program's German/English text table and the one process-wide language setting.
// Every window asks it for its texts by a fixed id; a language switch is a change of the setting
// followed by a fresh assignment of the visible texts.
class CLanguage {
public:
    static constexpr int German = 0;
    static constexpr int English = 1;
    static constexpr int textCount = 553;

    // The one language setting of the process; made on first use (German), never deleted, because
    // windows, channel threads and dialogs keep pointers to it.
    static CLanguage* getInstance();

    // 0 German, 1 English; any other value counts as English.
    void setLanguage(int language);
    int getLanguage() const { return language_.load(std::memory_order_relaxed); }

    // The text of row id in the stored language.
    QString getText(int id) const;
    // The text of row id in the given language; the stored language is not read.
    static QString getTextForLanguage(int language, int id);

    // Texts of this program beside the numbered rows: the link's changes in the event report and
    // the record file's protocol ("%1" in otherDevice is the serial number that answered).
    enum class LinkText { noAnswer, answersAgain, otherDevice };
    QString getText(LinkText which) const;
    static QString getTextForLanguage(int language, LinkText which);

    CLanguage(const CLanguage&) = delete;
    CLanguage& operator=(const CLanguage&) = delete;

private:
    CLanguage() = default;

    // Read by worker threads (device identification) while the UI thread may switch it.
    std::atomic<int> language_{German};
};
