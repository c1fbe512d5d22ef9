// karven-render: draws the picture of `karven-cli render`, which runs it in its own
// place, so that karven-cli itself never loads Qt.
#include <QBuffer>
#include <QByteArray>
#include <clocale>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include "cli/command_support.h"
#include "cli/commands.h"
#include "cli/terminal_frontend.h"
#include "molecule/organiser.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/text.h"
#include "render/image_canvas.h"

namespace karven {
namespace {

// The viewer's picture of the structure at `path`, `width` by `height` pixels, saved
// as a PNG at `out`.
int DrawPicture(const std::string& path, const std::string& out, int width, int height) {
  TTerminalFrontEnd frontEnd(stderr, stderr);
  try {
    TImageCanvas canvas(width, height);
    TOrganiser organiser(&canvas, ProgramFolder());
    TMolecule* molecule = ReadForViewing(organiser, path);
    if (molecule == nullptr) return ExitFailure;
    OrientToMeanPlane(organiser, *molecule);
    organiser.Draw();

    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!canvas.Image().save(&buffer, "PNG")) {
      std::fprintf(stderr, "karven-cli: the picture could not be encoded as PNG\n");
      return ExitFailure;
    }
    SaveFileAtomic(out, std::string_view(png.constData(), static_cast<std::size_t>(png.size())));
    return ExitSuccess;
  } catch (const std::exception& error) {
    // As karven-cli shows an error that ends a command.
    frontEnd.MessageBox(error.what(), "Error", TMsgIcon::Error, TMsgButtons::Ok);
    return ExitFailure;
  }
}

}  // namespace
}  // namespace karven

int main(int argc, char** argv) {
  // Numbers are always read and written with the full stop.
  std::setlocale(LC_ALL, "C");
  // Its one caller checked the arguments: the sides are whole numbers from 1 up.
  const int width = argc == 5 ? static_cast<int>(karven::StrToIntPrefix(argv[3])) : 0;
  const int height = argc == 5 ? static_cast<int>(karven::StrToIntPrefix(argv[4])) : 0;
  if (width < 1 || height < 1) {
    std::fputs("usage: karven-render FILE OUT WIDTH HEIGHT (run by karven-cli render)\n", stderr);
    return karven::ExitUsage;
  }
  return karven::DrawPicture(argv[1], argv[2], width, height);
}
