// The dialog templates' JSON: any bytes give a template or an empty one
// without harm, and what a template file says is what is read.
#include "FuzzSupport.h"

#include "DialogTemplate.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// fromUtf8 puts U+FFFD in place of malformed bytes, so the string can go through JSON and come
// back equal.
QString text(FuzzedDataProvider& p)
{
    const std::string bytes = p.ConsumeRandomLengthString(16);
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

} // namespace

// Uses the same input twice: first as the raw file, where the result is dropped and only returning
// matters, then as a source of choices for a well-formed template whose fields must all come back.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    (void)DialogTemplate::fromJson(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));

    // Once the bytes run out, numbers fall to the low end of their range and strings are empty: an
    // empty input gives id -1, size 0 x 0 and no controls.
    FuzzedDataProvider p(data, size);
    const int id = p.ConsumeIntegralInRange(-1, 65535);
    const QString caption = text(p);
    const int width = p.ConsumeIntegralInRange(0, 1000), height = p.ConsumeIntegralInRange(0, 1000);
    QJsonArray controls;
    QList<ControlTemplate> expected;
    for (int n = p.ConsumeIntegralInRange(0, 4); n > 0; --n) {
        ControlTemplate c;
        c.id = p.ConsumeIntegralInRange(-1, 65535);
        c.kind = text(p);
        c.text = text(p);
        // The order in which these four arguments are drawn is up to the compiler. The check does
        // not depend on it, since the JSON and the expected control both take their values from
        // c.rect.
        c.rect = QRect(p.ConsumeIntegralInRange(-100, 1000), p.ConsumeIntegralInRange(-100, 1000),
                       p.ConsumeIntegralInRange(0, 1000), p.ConsumeIntegralInRange(0, 1000));
        c.tabStop = p.ConsumeBool();
        c.labelFor = p.ConsumeIntegralInRange(-1, 65535);
        c.accessibleName = text(p);
        // The rectangle is split into position and size, not corners: one at (10, 20), 30 wide and
        // 40 high, becomes pos [10, 20] and size [30, 40].
        controls.append(QJsonObject{{"id", c.id}, {"kind", c.kind}, {"text", c.text},
                                    {"pos", QJsonArray{c.rect.x(), c.rect.y()}},
                                    {"size", QJsonArray{c.rect.width(), c.rect.height()}},
                                    {"tabStop", c.tabStop}, {"labelFor", c.labelFor},
                                    {"accessibleName", c.accessibleName}});
        expected.append(c);
    }
    const QJsonObject root{{"id", id}, {"caption", caption}, {"size", QJsonArray{width, height}},
                           {"font", QJsonObject{{"face", "MS Shell Dlg"}, {"points", 8}}}, {"controls", controls}};
    const DialogTemplate t = DialogTemplate::fromJson(QJsonDocument(root).toJson());
    FUZZ_CHECK(t.id == id && t.caption == caption && t.size == QSize(width, height));
    FUZZ_CHECK(t.fontFace == "MS Shell Dlg" && t.fontPoints == 8);
    // Has to hold before the loop, which indexes t.controls by the positions of expected.
    FUZZ_CHECK(t.controls.size() == expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const ControlTemplate& got = t.controls[i];
        const ControlTemplate& want = expected[i];
        FUZZ_CHECK(got.id == want.id && got.kind == want.kind && got.text == want.text);
        FUZZ_CHECK(got.rect == want.rect && got.tabStop == want.tabStop && got.labelFor == want.labelFor);
        FUZZ_CHECK(got.accessibleName == want.accessibleName);
    }
    return 0;
}
