//---------------------------------------------------------------------------
#ifndef Unit1H
#define Unit1H
//---------------------------------------------------------------------------
#include <vcl.h>
//---------------------------------------------------------------------------
class TForm1 : public TForm
{
// The form loader matches these names and handlers with those stored in the .dfm, so a rename must
// be made in both places.
__published:	// IDE-managed Components
        TBitBtn *BitBtn1;
        // Shows the source picture from FormCreate on, and the saved result after a successful
        // click.
        TImage *Image1;
        TButton *Button2;
        void __fastcall FormCreate(TObject *Sender);
        void __fastcall Button2Click(TObject *Sender);
private:	// User declarations
public:		// User declarations
        __fastcall TForm1(TComponent* Owner);
};
//---------------------------------------------------------------------------
extern PACKAGE TForm1 *Form1;
//---------------------------------------------------------------------------
#endif
