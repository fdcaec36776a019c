object Form1: TForm1
  Left = 200
  Top = 120
  Width = 400
  Height = 300
  Caption = 'Red form'
  Color = clBtnFace
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  OldCreateOrder = False
  PixelsPerInch = 96
  TextHeight = 13
  object Button1: TButton
    Left = 0
    Top = 0
    Width = 150
    Height = 260
    Caption = 'Paint it red'
    TabOrder = 0
    OnClick = Button1Click
  end
end
