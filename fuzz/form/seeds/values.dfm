object Form1: TForm1
  Left = -20
  Top = $10
  ClientWidth = 300
  ClientHeight = 200
  Caption = 'It''s'#13#10'two' +
    ' lines'
  Color = $00FF00FF
  Font.Height = -13
  Font.Style = [fsBold, fsItalic]
  Font.Charset = RUSSIAN_CHARSET
  Visible = True
  object Image1: TImage
    Width = 10
    Height = 10
    Center = True
    Stretch = False
  end
end
