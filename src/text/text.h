// Text panes: doubly linked lists of lines behind a viewport, drawn row by
// row where the screen differs, scrolled by line and by page; the main
// menu's scroll marks; the text-mode reader and the loading of the data
// files.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "pc/pc.h"
#include "screen/screen.h"

// A piece of text: at most 77 characters, up to and including an LF.
inline constexpr std::int32_t kPieceChars = 77;
// A pane row shows this many characters of a line; a piece and its NUL fit.
inline constexpr std::int32_t kRowChars = 78;
// The bytes a line's text may span where it lies (CR bytes included), and
// the bytes that can always be read from its start.
inline constexpr std::int32_t kPieceSpan = 80;

// The rule that lets a line's text be read where it lies: from the first
// byte of every line's text, kPieceSpan bytes can be read (PieceAt reads
// that far at most). Each of the three places a line's text can lie makes it
// so, and nothing else hands out such places:
//   - a mapped file (TakePiece): the platform's kFileSlack bytes of zeros
//     follow its bytes;
//   - a pane's block (KeepPiece): its last kPieceSpan bytes are zeros and
//     never handed out;
//   - a constant: a LineText, which is kPieceSpan bytes long.
using LineText = std::array<char, kPieceSpan>;
static_assert(pc::kFileSlack >= kPieceSpan);

// One line of a pane. Its text is a piece where it lies: in the help file's
// mapped bytes, in a block of its pane, or in a constant; read from there by
// the reader's rules (PieceAt), it ends at its LF, its 77th character or a
// 1Ah, within kPieceSpan bytes.
struct NodeName {
  const char* TextBody;  // the piece's first byte; null for a blank line
  NodeName* LLink;       // the previous line; null in the first
  NodeName* RLink;       // the next line; null in the last
};
using Node = NodeName;

// The 78 characters a line shows, as a row holds them, and a NUL: the
// piece, its LF shown as a blank unless a NUL comes before it, a NUL, then
// blanks; a blank line all blanks.
std::array<char, kRowChars + 1> LineBody(const Node& line);

// The viewport of a pane.
struct Window {
  std::int16_t TopMargin;     // screen row of the window's top edge
  std::int16_t BottomMargin;  // screen row of the window's bottom edge
  std::int16_t LeftMargin;    // screen column of the left edge; not read
  std::int16_t RightMargin;   // screen column of the right edge; not read
  std::int32_t LineNum;       // row of the current line (bookkeeping)
  std::int16_t ColNum;        // cursor column; not read
  std::int32_t LineCount;     // number of the current line (bookkeeping)
  Node* TopLine;              // the line on the pane's first text row
  Node* CL;                   // the current line; must always be on the list
  std::int16_t LeftEdge;      // left column of the text; not read
};

// ---------------------------------------------------------------------------
// The text-mode reader

// Bytes the reader takes from the platform at a time, and reads of a mapped
// file between two calls of pc::LoadProgress: the platform's own size.
inline constexpr std::int32_t kReaderBlockBytes = pc::kSizes.reader_block_bytes;

// A data file opened for reading in text mode: every CR dropped, a 1Ah ends
// the file. At most three are open at once (MAINMENU.TXT, FILEPATH.LST and a
// help file); their records live in static storage.
struct TextFile;

// Null when the file cannot be opened (or no record is free).
TextFile* OpenTextStream(const char* name);
// Reads the next piece: the characters up to and including the next LF, but
// at most 77, followed by a NUL. Returns how many characters it took; 0 when
// none was left, the buffer then unchanged.
std::int32_t ReadPiece(TextFile* file, std::span<char, kRowChars> buffer);
// Reads the next piece as ReadPiece does. Where it can stay where it lies
// (a mapped file, the piece not cut short by the file's end and spanning at
// most kPieceSpan bytes) sets `at` to its first byte and copies nothing;
// else copies it into `buffer` and sets `at` to null.
std::int32_t TakePiece(TextFile* file, std::span<char, kRowChars> buffer, const char*& at);
// Reads the next pieces as TakePiece does, as long as each is a common one
// that stays where it lies (a whole line ended by LF or CR LF, or 77
// characters of a longer one), each into the next of `lines`: its TextBody
// the piece's first byte, its LLink the line before (`previous` for the
// first), its RLink the line after it in `lines` (past the last filled one,
// for the caller to set). Stops at the first other piece, at the end of
// `lines`, or where the file is not mapped. Returns how many lines it
// filled; the stream stands after them.
std::int32_t TakePieces(TextFile* file, std::span<Node> lines, Node* previous);
// The piece that starts at `text` (kPieceSpan bytes readable), into
// `buffer` as ReadPiece leaves it; how many characters it holds.
std::int32_t PieceAt(const char* text, std::span<char, kRowChars> buffer);
// The end-of-file condition: true once a read has found no character. A
// last line without LF is delivered by a read after which this is still
// false.
bool AtEndOfFile(const TextFile* file);
// The bytes of a mapped file, handed over: the stream goes on reading
// them, and whoever took them releases them (pc::UnmapFile) once no line
// reads them; else CloseTextFile does. Null bytes where the file is read in
// blocks.
pc::FileBytes TakeFileBytes(TextFile* file);
// Closes a stream opened by the loader (MAINMENU.TXT at the end of the run).
// Null is allowed.
void CloseTextFile(TextFile* file);

// ---------------------------------------------------------------------------
// The panes

// A block of a pane's line memory: lines from its front, the text kept for
// them from its back (panes.cpp).
struct LineBlock;

// One text pane: its viewport, its list of lines, the file it is loaded
// from, and the memory its lines live in. Whatever moves or releases lines
// keeps the viewport's current line (CL) and top line on the list.
struct Pane {
  Window* CW;               // the viewport; null until LocTextBuf, and once released
  Node* Head;               // the first line; null likewise
  Node* CP;                 // the last line; while a load runs, the line it is on
  TextFile* EditFile;       // the file loaded: MAINMENU.TXT, the help file; null
                            // when it could not be opened, and once closed
  std::int32_t TotalCount;  // lines counted by the last load (the help pane's
                            // start banner among them, its end banner not)
  LineBlock* newest_block;  // the block its lines came from last; the older
                            // ones hang behind it; null when it holds none
  pc::FileBytes file_bytes;  // the mapped bytes of its file, which its lines
                             // read where they lie, held until the lines go;
                             // null bytes for a file read in blocks
};

// Every pane operation works on pane WinNo.
extern std::int16_t WinNo;          // the current pane: 0 the main menu, 1 help
extern std::array<Pane, 2> Panes;   // pane 0 the main menu's entries, pane 1 a help file
extern std::int32_t HelpFileMaxNo;  // number of main menu entries
extern std::int32_t FileLineNo;     // the selected entry, from 0
extern TextFile* HelpFilePtr;       // FILEPATH.LST while the help pane lives
extern std::array<char, 78> EditFilename;  // the help file's name
extern char* TextTitleBuf;  // the viewer's title row: kTitleChars characters
inline constexpr std::int32_t kTitleChars = pc::kColumns;  // the whole row

// Creates the viewport and the first (blank) line of pane WinNo over the
// area of WinX. Whatever the pane still held is released first.
int LocTextBuf(Twin* WinX);

// A new blank line for pane WinNo, its links null. Lines and the text kept
// for them are carved from blocks that the pane owns and releases whole.
// Memory that cannot be had ends the program (QuitOutOfMemory).
Node* NewLine();
// Up to `wanted` (at least 1) new lines for pane WinNo, side by side;
// `got` says how many. Nothing in them is set.
Node* NewLines(std::int32_t wanted, std::int32_t& got);
// Takes back the last `count` lines that NewLines gave, from `first` on,
// when reads put nothing in them.
void DropLines(Node* first, std::int32_t count);
// Takes back the line that NewLine gave last, when a read put nothing in it.
void DropLine(Node* line);
// Pane WinNo takes the bytes of the mapped file it is loaded from (from
// `file`, TakeFileBytes) and holds them until its lines are released. It
// takes them only when it holds no bytes yet, as after LocTextBuf, which
// releases the lines of any earlier load with their bytes: otherwise lines
// of that load still read the bytes it holds, which stay, and the stream
// keeps its own until it is closed.
void KeepFileBytes(TextFile* file);
// A copy of the piece of `length` characters in `piece`, kept by pane WinNo
// until it is released, that reads as the same piece (PieceAt).
const char* KeepPiece(std::span<const char, kRowChars> piece, std::int32_t length);

// ---------------------------------------------------------------------------
// Drawing and scrolling

// A pane's row on screen row Row: the help pane's the screen's first 78
// columns, any other pane's the interior of WinX.
// Writes the characters of S into the row's cells (their attributes stay).
void WriteRow(const char* S, Twin* WinX, std::int16_t Row);
// Compares the row's cells with S and writes nothing: 1 when they differ
// (the row needs WriteRow), 0 when they already show S.
std::int16_t UpdateRow(const char* S, Twin* WinX, std::int16_t Row);
// Every text row of pane WinNo from its top line, blank past the last line;
// only the rows that differ from the screen are written.
void UpdateWindow(Twin* WinX);
// The pane one line up or down: the top line moves, the current line with
// it only when it is on the page's last (up) or first (down) row.
void ScrollUp();
void ScrollDown();
// A page up, the current line moving with the top line. Returns 0 when the
// top line was the first already (the current line then goes to it), else 1.
std::int16_t UpPage();
// A page down, as far as the last line can be the top line.
void DownPage();
// The main menu's marks in the frame: top or bottom line reached, or the
// way more entries lie; ButtomFlag 1 once the bar is on the last entry.
void DrawMenuMarks(Twin* WinX, std::int16_t ButtomFlag);
// Blanks the text area in 3Fh: the whole rectangle while the help pane is
// current (WinNo 1), the interior otherwise.
int ClsTextScreen(Twin* WinX);

// ---------------------------------------------------------------------------
// Loading and releasing

// The help file's name on a line of FILEPATH.LST (a piece as ReadPiece left
// it in a buffer first filled with NULs): everything before the line's first
// ".", the "." and the three characters after it, or the whole line when it
// holds no "."; at most 77 characters, NULs after them.
std::array<char, kRowChars> HelpFilenameOf(const std::array<char, kRowChars>& line);
// The help file's name for main menu entry FileLineNo, read as the viewer
// reads it from FILEPATH.LST open in HelpFilePtr, into EditFilename: by
// HelpFilenameOf from line FileLineNo, or from the last line when the list
// is shorter. For the hosted programs that print a help file; not in the DOS
// program, which has no use for it.
void FindHelpFilename();

// Opens the file of pane WinNo and reads its first piece: pane 0
// MAINMENU.TXT (fatal error 2 without it); pane 1 the help file that line
// FileLineNo of FILEPATH.LST names (fatal error 3 without the list, the
// notice without the help file), after the opening banner.
void OpenTextFile();
// Loads the file of pane WinNo into the pane over WinX (OpenTextFile first),
// drawing the rows that fit as the lines are read; pane 1 also gets its
// title row and closing banner.
void ReadTextFile(Twin* WinX);
// Closes FILEPATH.LST and the help file, releases every line of pane 1, its
// viewport and the title block.
int CloseHelpFile();

// Both panes released, their files closed, every global of this folder back
// to its start value.
void ResetPanes();
