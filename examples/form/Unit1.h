//---------------------------------------------------------------------------
#ifndef Unit1H
#define Unit1H
//---------------------------------------------------------------------------
#include <vcl.h>
//---------------------------------------------------------------------------
class TForm1 : public TForm
{
// The form loader finds these members by name when it reads the .dfm, so renaming Button1 or
// Button1Click here means renaming it there too.
__published:	// IDE-managed Components
        TButton *Button1;
        void __fastcall Button1Click(TObject *Sender);
private:	// User declarations
        // Starts at 0 in the constructor and goes up by one in Button1Click.
        int clicks;
public:		// User declarations
        __fastcall TForm1(TComponent* Owner);
};
//---------------------------------------------------------------------------
extern PACKAGE TForm1 *Form1;
//---------------------------------------------------------------------------
#endif
