object Form1: TForm1
  Left = 225
  Top = 140
  Width = 470
  Height = 553
  Caption = 'Form1'
  Color = clBtnFace
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  OldCreateOrder = False
  OnCreate = FormCreate
  PixelsPerInch = 96
  TextHeight = 13
  object Image1: TImage
    Left = 0
    Top = 0
    Width = 457
    Height = 481
  end
  object BitBtn1: TBitBtn
    Left = 376
    Top = 488
    Width = 75
    Height = 25
    TabOrder = 0
    Kind = bkClose
  end
  object Button2: TButton
    Left = 8
    Top = 488
    Width = 75
    Height = 25
    Caption = #208#224#236#234#224
    TabOrder = 1
    OnClick = Button2Click
  end
end
