// TAtomIni and TOrganiser: the element table of one window, its molecules, and the
// orientation, zoom and mouse state of its drawing.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "geometry/vtypes.h"
#include "molecule/atoms.h"
#include "molecule/canvas.h"

namespace karven {

// One entry of the element table (cryst.dat).
struct TAtomIni {
  std::string Symbol;     // one or two letters as the file spells them ("C", "Cl")
  double Priority = 0;    // the atom of larger priority colours a bond
  double DrawRadius = 0;  // Angstrom, the disc in the drawing
  double BondRadius = 0;  // Angstrom, the bond criterion
  double Extra = 0;       // kept, unused
  TColour Colour = 0;     // 0x00BBGGRR
  std::string Text;       // kept, unused
  int Index = 0;          // position in the table; the connectivity nets' element code
};

// Header and version of cryst.dat.
inline constexpr const char* ElementTableHeader = "CrystIni";
inline constexpr std::int32_t ElementTableVersion = 1;
inline constexpr const char* ElementTableFileName = "cryst.dat";
inline constexpr const char* MsgIncorrectIniHeader = "Incorrect ini file hdr!";
inline constexpr const char* MsgIncorrectIniVersion = "Incorrect ini file version!";
inline constexpr const char* MsgCannotFindMolecule = "TOrganiser: cannot find molecule to delete!";

class TIniStream;

// Writes one entry in the layout the organiser reads. The programs never write
// cryst.dat; the build does, from data/elements.txt.
void WriteElementEntry(TIniStream& stream, const TAtomIni& entry);

// Mouse buttons of a drag.
enum : int { DragLeft = 0, DragRight = 1, DragMiddle = 2 };

class TOrganiser {
 public:
  // Loads programFolder + "cryst.dat". A file that cannot be opened raises
  // EFileOpenError; a wrong header or version shows its box and leaves the table empty.
  // `bitmap` (may be nullptr: nothing is drawn) stays with the caller.
  explicit TOrganiser(TCanvas* bitmap, const std::string& programFolder);
  TOrganiser(const TOrganiser&) = delete;
  TOrganiser& operator=(const TOrganiser&) = delete;
  ~TOrganiser();

  TMolecule* NewMolecule();
  void ClearMolecules();
  // Removes and destroys `molecule`; a molecule the organiser does not hold shows a box.
  void DeleteMolecule(TMolecule* molecule);

  // The first entry whose symbol equals `text` but for the case of letters.
  const TAtomIni* FindElement(std::string_view text) const;
  // When `label` begins with an element symbol of the table, cuts it to that symbol
  // and returns true (two-letter symbols win). May leave the label cut to two
  // characters when it returns false.
  bool CutToElement(std::string& label) const;

  // Drawing (draw.cpp).
  // The largest zoom (at most 100) at which every atom's disc, and a margin round the
  // picture, lie inside the bitmap in the current orientation; a zoom that small draws
  // the wire frame, fitted to the atoms' centres. 1 for a molecule without atoms.
  double FittedZoom() const;
  // The zoom set to the fit, dropping any zoom of the user's: a new molecule or a new
  // window size. Nothing without a molecule or a bitmap.
  void FitZoom();
  // The fit made again for the current orientation, keeping the user's zoom as the
  // same factor of the fit: turning never cuts off an atom the fit showed.
  void Refit();
  void Draw();
  void FitAndDraw();
  void BeginDrag(int button, int x, int y);
  void Drag(int x, int y);
  void EndDrag();
  // The zoom changed as a right-button drag of `pixels` upwards changes it, and drawn;
  // the mouse wheel's way of zooming.
  void ZoomBy(double pixels);

  std::vector<std::unique_ptr<TMolecule>> Molecules;  // owned
  std::vector<std::unique_ptr<TAtomIni>> Elements;    // owned, in file order
  std::string ProgramDir;                             // with trailing '/'
  TCanvas* Bitmap;                                    // not owned
  bool Dragging = false;
  int LastX = 0, LastY = 0;
  int DragButton = DragLeft;
  const double BondTolerance = 0.5;  // Angstrom added to the two bond radii
  TBasis Basis;
  double Zoom = 10;                  // pixels per Angstrom until the first fit
  TColour Background = ColourWhite;  // the ground the molecule is drawn on
  // The colour of text on Background, as a window's palette gives it, or none. When
  // set, the discs' outlines are drawn in it, and a bond whose element colour stands
  // out too little from the ground is mixed toward it until it does (grey carbon on a
  // dark ground, white hydrogen on a light one). Unset: black outlines and the
  // element colours as they are.
  std::optional<TColour> Ink;

  // Called at the end of every Draw, so that the window showing Bitmap repaints.
  std::function<void()> OnDrawn;

 private:
  void LoadElementTable();
  double FFitZoom = 0;  // the zoom of the last fit; 0 before the first
};

// Makes the mean plane of the molecule's atoms the drawing's orientation (more than
// three atoms) and fits the zoom. Nothing without a bitmap.
void OrientToMeanPlane(TOrganiser& organiser, TMolecule& molecule);

}  // namespace karven
