#pragma once

#include <QAccessible>
#include <QList>
#include <QString>

#include <utility>

// A text cut into characters, words, sentences, lines or one piece, as a
// screen reader asks for them: every offset from 0 to the length included
// has an answer, found in a bounded number of steps.
class TextSegments
{
public:
    using Range = std::pair<int, int>; // [start, end)

    TextSegments(const QString& text, QAccessible::TextBoundaryType boundary);

    // The piece at offset; at the very end, the last piece (no character).
    Range at(int offset) const;
    // The piece before, and the one after, the piece at offset; empty
    // ranges at either end of the text.
    Range before(int offset) const;
    Range after(int offset) const;

private:
    QList<int> m_bounds; // ascending, with 0 and the length
    int m_length = 0;
    bool m_characters = false;
};
