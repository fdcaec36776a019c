object ProbeForm: TProbeForm
  Left = 40
  Top = 30
  Width = 200
  Height = 150
  Caption = 'Probe resource'
  OnCreate = FormCreate
  object OkButton: TButton
    Left = 8
    Top = 8
    OnClick = OkClick
  end
  object Picture1: TImage
    Left = 0
    Top = 40
  end
end
