// Identifiers of the windows' resources (favscripts.rc) and controls.
#pragma once

#define IDI_FAVSCRIPTS 1

#define IDD_STRIP 100
#define IDR_STRIPMENU 101
#define IDC_MEMO1 110
#define IDC_COMBOBOX1 111
#define IDC_BUTTON1 112
#define IDC_STATUSBAR1 113
#define IDM_N1 120
#define IDM_N4 121
#define IDM_EXIT1 122
#define IDM_COPYVIEW 123
#define IDR_STRIPKEYS 102
#define IDS_HINT 130

#define IDD_EDITOR 200
#define IDR_EDITORMENU 201
#define IDR_EDITORKEYS 202
#define IDC_PANEL1 210
#define IDC_EDIT1 211
#define IDC_E_BUTTON1 212
#define IDC_E_BUTTON2 213
#define IDC_SPINEDIT1 214
#define IDC_SPINEDIT1_ARROWS 215
#define IDC_E_BUTTON3 216
#define IDC_E_MEMO1 217
// Menu commands and controls meet in one switch on the id, so their numbers must not overlap.
#define IDM_E_N1 220
#define IDM_E_N2 221
#define IDM_E_N3 222
#define IDM_E_CLOSE1 223
