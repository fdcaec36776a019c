object Form1: TForm1
  Width = 200
  Height = 120
  Caption = 'Buttons'
  OnCreate = FormCreate
  object Button2: TButton
    Left = 8
    Top = 8
    Width = 75
    Height = 25
    Caption = #208#224#236#234#224
    Default = True
    TabOrder = 0
    OnClick = Button2Click
  end
  object BitBtn1: TBitBtn
    Left = 100
    Top = 8
    Width = 75
    Height = 25
    Kind = bkClose
    Cancel = True
    TabOrder = 1
  end
end
