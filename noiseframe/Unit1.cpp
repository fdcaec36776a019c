//---------------------------------------------------------------------------
#include <vcl.h>
#pragma hdrstop

#include "Unit1.h"
#include "CBmp.h"
#include "FrameTool.h"
//---------------------------------------------------------------------------
#pragma package(smart_init)
#pragma resource "*.dfm"
TForm1 *Form1;
//---------------------------------------------------------------------------
__fastcall TForm1::TForm1(TComponent* Owner)
        : TForm(Owner)
{
}
//---------------------------------------------------------------------------
void __fastcall TForm1::FormCreate(TObject *Sender)
{
        // A relative name, so the picture is looked up in the current directory.
        AnsiString name = "CAT16.bmp";
        Image1->Picture->LoadFromFile(name);
}
//---------------------------------------------------------------------------
void __fastcall TForm1::Button2Click(TObject *Sender)
{
        // Local, so its destructor frees the file buffer even when MakeFrame raises.
        CBmp bmp;
        MakeFrame(bmp, "CAT16.BMP", "lab_2.BMP");
        // The picture is read back from disk, so it shows what was really saved. If MakeFrame
        // raises, this is not reached and the old picture stays.
        AnsiString name("lab_2.bmp");
        Image1->Picture->LoadFromFile(name);
}
//---------------------------------------------------------------------------
