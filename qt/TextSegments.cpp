/*
 * Cuts a text once into pieces and answers from the sorted offsets in m_bounds. at() finds the
 * piece around an offset, and before() and after() step to its neighbours through at().
 */
#include "TextSegments.h"

#include <QTextBoundaryFinder>

#include <algorithm>

TextSegments::TextSegments(const QString& text, QAccessible::TextBoundaryType boundary)
    : m_length(int(text.size()))
    , m_characters(boundary == QAccessible::CharBoundary)
{
    m_bounds.append(0);
    if (boundary == QAccessible::LineBoundary || boundary == QAccessible::ParagraphBoundary) {
        // A newline belongs to the line it ends: "ab\ncd" gives 0, 3 and 5. One at the very end
        // starts no further line.
        for (int i = 0; i < m_length; ++i)
            if (text[i] == u'\n' && i + 1 < m_length)
                m_bounds.append(i + 1);
    } else if (boundary != QAccessible::NoBoundary && m_length > 0) {
        const auto type = m_characters ? QTextBoundaryFinder::Grapheme
            : boundary == QAccessible::WordBoundary ? QTextBoundaryFinder::Word
                                                     : QTextBoundaryFinder::Sentence;
        QTextBoundaryFinder finder(type, text);
        // Words and sentences end where an item starts or ends, so the spaces
        // between them are pieces of their own.
        const auto itemEdge = QTextBoundaryFinder::StartOfItem | QTextBoundaryFinder::EndOfItem;
        // Each step moves forward or gives -1: at most length + 1 steps.
        for (int pos = finder.toNextBoundary(); pos > 0 && pos < m_length; pos = finder.toNextBoundary())
            if (m_characters || (finder.boundaryReasons() & itemEdge))
                m_bounds.append(pos);
    }
    // An empty text keeps the single bound 0; any other has at least two, which at() relies on.
    if (m_length > 0)
        m_bounds.append(m_length);
}

TextSegments::Range TextSegments::at(int offset) const
{
    offset = std::clamp(offset, 0, m_length);
    // No character stands at the end, so the range is empty there.
    if (m_length == 0 || (offset == m_length && m_characters))
        return {offset, offset};
    if (offset == m_length)
        return {m_bounds[m_bounds.size() - 2], m_length};
    // With bounds 0, 3 and 5, offset 3 finds 5 and gives {3, 5}.
    const auto next = std::upper_bound(m_bounds.begin(), m_bounds.end(), offset);
    return {*(next - 1), *next};
}

TextSegments::Range TextSegments::before(int offset) const
{
    const int start = at(offset).first;
    // One before the start lies in the previous piece: from offset 4, at(2) gives {0, 3}.
    return start == 0 ? Range{0, 0} : at(start - 1);
}

TextSegments::Range TextSegments::after(int offset) const
{
    const int end = at(offset).second;
    return end >= m_length ? Range{m_length, m_length} : at(end);
}
