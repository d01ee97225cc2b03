// Build tool: writes the pictures' pixels as C++ arrays, so that the program
// shows them without Qt's image readers, which scan every image plugin first.
// Usage: image_to_cpp OUT.cpp NAME=FILE...
#include <QFile>
#include <QImage>
#include <QTextStream>

#include <cstdio>

int main(int argc, char* argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: image_to_cpp OUT.cpp NAME=FILE...\n");
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "image_to_cpp: cannot write %s\n", argv[1]);
        return 1;
    }
    QTextStream out(&file);
    out << "// Made by image_to_cpp from the PNGs in res/; not to be edited.\n"
           "#include \"CompiledImage.h\"\n\nnamespace {\n";
    QStringList entries;
    for (int i = 2; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        const qsizetype eq = arg.indexOf(u'=');
        // Without an '=' eq is -1, so mid(0) takes the whole argument as the file name, and the
        // check below rejects it along with an empty name. The conversion gives the pixel format
        // that CompiledImage::get declares.
        const QImage image = QImage(arg.mid(eq + 1)).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (eq < 1 || image.isNull()) {
            std::fprintf(stderr, "image_to_cpp: cannot read %s\n", argv[i]);
            return 1;
        }
        // Named by argument index, so the first picture is pixels2; its table entry below uses the
        // same i.
        out << "const std::uint32_t pixels" << i << "[] = {";
        for (int y = 0; y < image.height(); ++y) {
            // Rows of 32-bit pixels have no padding, so writing width values per row matches the
            // stride of width * 4 bytes in CompiledImage::get.
            const auto* row = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                out << ((x % 8) ? " " : "\n    ") << "0x" << QString::number(row[x], 16) << "u,";
        }
        out << "\n};\n";
        // Held back until every array is written, since the table that refers to them comes after
        // the namespace closes.
        entries << QStringLiteral("    {\"%1\", %2, %3, pixels%4},\n")
                       .arg(arg.left(eq)).arg(image.width()).arg(image.height()).arg(i);
    }
    // The null name ends the search loop in CompiledImage::get.
    out << "\n} // namespace\n\nconst CompiledImage::Entry CompiledImage::table[] = {\n"
        << entries.join(QString()) << "    {nullptr, 0, 0, nullptr},\n};\n";
    return out.status() == QTextStream::Ok && file.flush() ? 0 : 1;
}
