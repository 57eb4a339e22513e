#pragma once

#include <QString>

#include <memory>

// The chart view library's own text table: 61 rows of German, English and an empty third text,
// addressed by number. One instance per library, shared by every chart and options frame.
class ScopeLanguage {
public:
    static constexpr int kTextCount = 61;

    static std::shared_ptr<ScopeLanguage> getInstance();

    // Text of row id in the current language; empty for an id or language outside the table.
    QString getText(int id) const;
    int language() const { return language_; }
    void setLanguage(int index) { language_ = index; }

private:
    int language_ = 0;
};
