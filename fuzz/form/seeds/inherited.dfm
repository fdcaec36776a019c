inherited Form1: TForm1
  Caption = ''
  inline Image1: TImage
  end
end
