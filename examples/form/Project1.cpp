//---------------------------------------------------------------------------
#include <vcl.h>
#pragma hdrstop
USEFORM("Unit1.cpp", Form1);
//---------------------------------------------------------------------------
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
        try
        {
                 Application->Initialize();
                 // Creating the form stores it in Form1. As the first form created it becomes the
                 // main form, so closing it ends Run.
                 Application->CreateForm(__classid(TForm1), &Form1);
                 Application->Run();
        }
        catch (Exception &exception)
        {
                 // VCL exceptions that escape startup are shown here, and WinMain still returns 0.
                 Application->ShowException(&exception);
        }
        return 0;
}
//---------------------------------------------------------------------------
