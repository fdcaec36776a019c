//---------------------------------------------------------------------------
#include <vcl.h>
#pragma hdrstop

#include "Unit1.h"
//---------------------------------------------------------------------------
#pragma package(smart_init)
#pragma resource "*.dfm"
TForm1 *Form1;
//---------------------------------------------------------------------------
__fastcall TForm1::TForm1(TComponent* Owner)
        : TForm(Owner), clicks(0)
{
}
//---------------------------------------------------------------------------
void __fastcall TForm1::Button1Click(TObject *)
{
        // Counted before the caption is built, so the first click reads "Red form: 1 click" and
        // the second "Red form: 2 clicks".
        ++clicks;
        SetColor(clRed);
        // The AnsiString conversion makes + join text; a literal plus a bare int would move the
        // pointer instead.
        SetCaption("Red form: " + AnsiString(clicks) + " click" + (clicks == 1 ? "" : "s"));
}
//---------------------------------------------------------------------------
