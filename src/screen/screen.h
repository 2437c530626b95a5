// The screen as the system sees it: 80 x 25 cells of a code page 437
// character and a PC text attribute, the cursor, the keyboard; the windows
// that save what they cover and put it back; the predefined windows; the
// ways out, which give the screen back.
//
// X is always a row (0 to 24), Y a column (0 to 79). Cells lie in one linear
// sequence, cell (x, y) at x * 80 + y, with no clipping: column 80 is column
// 0 of the next row. Accesses beyond row 25, column 80 are ignored.
#pragma once

#include <cstdint>
#include <string_view>

// ---------------------------------------------------------------------------
// Cells, cursor and keys

// 1 on a colour adapter (modes 2 and 3), 0 on monochrome (mode 7). Every
// highlight uses 70h on monochrome instead of its colour attribute.
extern std::int16_t Video;
// Segment of the text memory in use: B800h (colour) or B000h (mono); 0 until
// main has checked the video mode. No cell is touched before it is set.
extern std::uint16_t VideoStart;

int VideoMode();      // the current video mode, 0 to 255
int HideCursor();     // cursor shape 20h: off
int ShowCursor();     // cursor on scan lines 13 to 14
int SetScreen();      // the backdrop: every cell B1h in 7Eh; returns 0
int RestoreScreen();  // the blank screen: every cell 20h in 07h
int WriteChar(int x, int y, char ch, int attrib);  // low byte of attrib
// 1: the waiting key's code (FFFFh for Ctrl-Break), or 0; 0: read a key.
int bioskey(int command);

// Single bytes of cell (x, y) by the linear rule.
std::uint8_t ReadCellChar(std::int32_t x, std::int32_t y);
std::uint8_t ReadCellAttrib(std::int32_t x, std::int32_t y);
void WriteCellChar(std::int32_t x, std::int32_t y, std::uint8_t ch);
void WriteCellAttrib(std::int32_t x, std::int32_t y, std::uint8_t attrib);

// ---------------------------------------------------------------------------
// Windows

// A rectangle of cells with its colours, an optional double frame with a
// centred header, a text block, and the save area of what it covers.
struct TwinStruct {
  std::int16_t StartX;  // top row
  std::int16_t StartY;  // left column
  std::int16_t EndX;    // bottom row, inclusive
  std::int16_t EndY;    // right column, inclusive
  std::int16_t CurX;    // a cursor row within the window; not used
  std::int16_t CurY;    // a cursor column within the window; not used
  std::int16_t Active;  // 1 while open and Buffer holds what it covers
  std::int16_t Border;  // 1: double frame and header; also the frame's width
  std::int16_t WinNo;   // the window's number; not the current pane
  std::uint8_t Attrib;        // attribute of the text block's cells
  std::uint8_t ShadowAttrib;  // attribute laid on the shadow cells
  std::uint8_t BorderAttrib;  // attribute of the frame and header cells
  const char* Header;   // NUL-terminated title set into the top edge
  const char* WinText;  // one character per cell, row after row; may be null
  std::int16_t TextLength;  // characters in WinText; cells past them get 0
  std::uint8_t* Buffer;  // save area: the covered area, column by column
};
using Twin = TwinStruct;

int OpenTwin(Twin* WinX);   // save the covered area, draw; fatal error 4
int CloseTwin(Twin* WinX);  // restore the covered area; fatal error 5
int MakeTwin(Twin* WinX);   // 0 allocated, 1 already open, -1 no memory
int SaveVideo(Twin* WinX);     // copy the covered area into Buffer
int RestoreVideo(Twin* WinX);  // copy Buffer back onto the covered area
int SetTwin(Twin* WinX);   // text block, frame, header, shadow
int ShowTwin(Twin* WinX);  // text block alone

// ---------------------------------------------------------------------------
// Predefined windows

extern Twin TitleWin;         // row 0: the title bar
extern Twin StartKeyHelpWin;  // row 24: the start-up box's key bar
extern Twin CopyRightWin1;    // rows 7-16: the start-up box
extern Twin Kwin1;            // row 24: the main menu's key bar
extern Twin Kwin2;            // row 24: the viewer's key bar
extern Twin TextTitlewin;     // row 22: the viewer's title line
extern Twin WarnWin1;         // row 22: the notice for a missing help file
extern Twin WarnHotKey;       // row 24: the notice's key bar
extern Twin ExitWarnWin;      // rows 8-16: the exit question

// ---------------------------------------------------------------------------
// The ways out

// Fatal error 1 to 5: shows the cursor, blanks the screen (not for 1),
// writes the error's message to standard output and ends the process with
// the code as status.
[[noreturn]] void Quit(std::int16_t Error);
// The two that say the diskette's files are not where the program looked.
inline constexpr int kMenuFilesNotFound = 2;  // MAINMENU.TXT or FILEPATH.LST
inline constexpr int kPathListNotFound = 3;   // FILEPATH.LST
// Memory for a line, a viewport or the title that cannot be had: the
// screen given back, a message, and kOutOfMemoryStatus.
inline constexpr int kOutOfMemoryStatus = 6;
[[noreturn]] void QuitOutOfMemory();
// The message that Quit writes for `Error` (1 to 5), or QuitOutOfMemory for
// kOutOfMemoryStatus; empty for any other code.
std::string_view FatalMessage(std::int16_t Error);
// The quiet end from the start-up box: cursor, blank screen, status 0.
[[noreturn]] void ExitToDos();

// Every window of this folder back to its initial values, save areas
// released. The start of a run.
void ResetWindows();
