// Text panes: doubly linked lists of lines behind a viewport, drawn row by
// row where the screen differs, scrolled by line and by page; the main
// menu's scroll marks; the text-mode reader and the loading of the data
// files.
#pragma once

#include <array>
#include <cstdint>

#include "pc/pc.h"
#include "screen/screen.h"

// One line of a pane.
struct NodeName {
  std::array<char, 79> TextBody;  // at most 77 characters and a NUL
  NodeName* LLink;                // the previous line; null in the first
  NodeName* RLink;                // the next line; null in the last
};
using Node = NodeName;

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
  Node* CL;                   // the current line; always on the list
  std::int16_t LeftEdge;      // left column of the text; not read
};

// A text stream opened in text mode: CR dropped, 1Ah ends the file.
struct TextFile;

// Pane state, indexed by the current pane WinNo: 0 the main menu, 1 help.
extern std::int16_t WinNo;
extern std::array<Window*, 2> CW;        // the viewport of each pane
extern std::array<Node*, 2> Head;        // the first line of each pane
extern std::array<Node*, 2> CP;          // the last line of each pane
extern std::array<TextFile*, 2> EditFile;  // MAINMENU.TXT, the help file
extern std::array<std::int32_t, 2> TotalCount;  // lines kept by the last load
extern std::int32_t HelpFileMaxNo;  // number of main menu entries
extern std::int32_t FileLineNo;     // the selected entry, from 0
extern TextFile* HelpFilePtr;       // FILEPATH.LST while the help pane lives
extern std::array<char, 78> EditFilename;  // the help file's name
extern char* TextTitleBuf;  // the viewer's title row: 80 characters

int LocTextBuf(Twin* WinX);

void WriteRow(const char* S, Twin* WinX, std::int16_t Row);
std::int16_t UpdateRow(const char* S, Twin* WinX, std::int16_t Row);
void UpdateWindow(Twin* WinX);
void ScrollUp();
void ScrollDown();
std::int16_t UpPage();
void DownPage();
void DrawMenuMarks(Twin* WinX, std::int16_t ButtomFlag);

void OpenTextFile();
void ReadTextFile(Twin* WinX);
int CloseHelpFile();

// Closes a stream opened by the loader (MAINMENU.TXT at the end of the run).
void CloseTextFile(TextFile* file);

// Both panes released, their files closed, every global of this room back
// to its start value.
void ResetPanes();
