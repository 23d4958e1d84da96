! Reads the biogeochemistry configuration files the way a namelist-reading model does: the groups
! of bgm.nml front to back, each with a NAMELIST declaration holding every key of its template,
! and the phytoplankton parameter file named by the dbase line of &bgm_phytoplankton.  Prints
! "group ios=<status>" per group and "group.key value" lines for the tests to compare.
! Arguments: the path of bgm.nml, then the groups to read in file order.
program nml_reader
  implicit none
  character(len=1024) :: bgm, arg
  integer :: i
  call get_command_argument(1, bgm)
  open(10, file=trim(bgm), status='old', action='read')
  do i = 2, command_argument_count()
    call get_command_argument(i, arg)
    select case (trim(arg))
    case ('bio'); call rd_bio()
    case ('models'); call rd_models()
    case ('sedflux'); call rd_sedflux()
    case ('sed_const2d'); call rd_sed_const2d()
    case ('oxygen'); call rd_oxygen()
    case ('silica'); call rd_silica()
    case ('nitrogen'); call rd_nitrogen()
    case ('phosphorus'); call rd_phosphorus()
    case ('organic_matter'); call rd_organic_matter()
    case ('phytoplankton'); call rd_phytoplankton()
    case ('totals'); call rd_totals()
    case ('bio_particles'); call rd_bio_particles()
    end select
  end do
contains

  subroutine status(group, ios, msg)
    character(len=*), intent(in) :: group, msg
    integer, intent(in) :: ios
    write(*, '(a,a,i0,1x,a)') group, ' ios=', ios, trim(msg)
  end subroutine

  subroutine rv(key, v)
    character(len=*), intent(in) :: key
    real, intent(in) :: v
    write(*, '(a,1x,es16.8)') key, v
  end subroutine

  subroutine iv(key, v)
    character(len=*), intent(in) :: key
    integer, intent(in) :: v
    write(*, '(a,1x,i0)') key, v
  end subroutine

  subroutine lv(key, v)
    character(len=*), intent(in) :: key
    logical, intent(in) :: v
    write(*, '(a,1x,l1)') key, v
  end subroutine

  subroutine sv(key, v)
    character(len=*), intent(in) :: key, v
    write(*, '(a,1x,a)') key, '[' // trim(v) // ']'
  end subroutine

  subroutine rd_bio()
    integer :: solution_method = -99, n_equil_substep = -99, ios
    logical :: do_limiter, display_minmax, do_2d_atm_flux, do_particle_bgc, do_zone_averaging, no_glob_lim
    logical :: link_bottom_drag, link_surface_drag, link_water_density, link_rain_loss, link_wave_stress
    logical :: link_ext_par, link_water_clarity, link_solar_shade, ext_tss_extinction
    real :: glob_min, glob_max, min_water_depth, base_par_extinction, tss_par_extinction = -99., wave_factor
    character(len=256) :: init_values_file = 'x', route_table_file = 'x', msg = ''
    namelist /bgm_bio/ solution_method, do_limiter, display_minmax, do_2d_atm_flux, do_particle_bgc, &
      do_zone_averaging, glob_min, glob_max, min_water_depth, no_glob_lim, init_values_file, route_table_file, &
      n_equil_substep, link_bottom_drag, link_surface_drag, link_water_density, link_rain_loss, link_wave_stress, &
      link_ext_par, link_water_clarity, link_solar_shade, base_par_extinction, ext_tss_extinction, &
      tss_par_extinction, wave_factor
    read(10, nml=bgm_bio, iostat=ios, iomsg=msg)
    call status('bgm_bio', ios, msg)
    call iv('bgm_bio.solution_method', solution_method)
    call lv('bgm_bio.do_2d_atm_flux', do_2d_atm_flux)
    call lv('bgm_bio.link_ext_par', link_ext_par)
    call rv('bgm_bio.glob_min', glob_min)
    call rv('bgm_bio.min_water_depth', min_water_depth)
    call iv('bgm_bio.n_equil_substep', n_equil_substep)
    call rv('bgm_bio.tss_par_extinction', tss_par_extinction)
    call rv('bgm_bio.wave_factor', wave_factor)
    call sv('bgm_bio.init_values_file', init_values_file)
  end subroutine

  subroutine rd_models()
    character(len=64) :: models(64)
    integer :: ios, i
    character(len=256) :: msg = ''
    namelist /bgm_models/ models
    models = ''
    read(10, nml=bgm_models, iostat=ios, iomsg=msg)
    call status('bgm_models', ios, msg)
    do i = 1, 64
      if (len_trim(models(i)) == 0) exit
      call sv('bgm_models.models', models(i))
    end do
  end subroutine

  subroutine rd_sedflux()
    character(len=64) :: sedflux_model = ''
    integer :: ios
    character(len=256) :: msg = ''
    namelist /bgm_sedflux/ sedflux_model
    read(10, nml=bgm_sedflux, iostat=ios, iomsg=msg)
    call status('bgm_sedflux', ios, msg)
    call sv('bgm_sedflux.sedflux_model', sedflux_model)
  end subroutine

  subroutine rd_sed_const2d()
    integer :: n_zones = -99, ios, z
    real, dimension(100) :: Fsed_oxy, Fsed_amm, Fsed_nit, Fsed_frp, Fsed_rsi, Fsed_poc, Fsed_doc, Fsed_dic, &
      Fsed_pon, Fsed_don, Fsed_pop, Fsed_dop, Fsed_ch4, Fsed_feii, Fsed_n2o, Fsed_no2
    character(len=256) :: msg = ''
    namelist /bgm_sed_const2d/ n_zones, Fsed_oxy, Fsed_amm, Fsed_nit, Fsed_frp, Fsed_rsi, Fsed_poc, Fsed_doc, &
      Fsed_dic, Fsed_pon, Fsed_don, Fsed_pop, Fsed_dop, Fsed_ch4, Fsed_feii, Fsed_n2o, Fsed_no2
    Fsed_oxy = -99.
    Fsed_doc = -99.
    read(10, nml=bgm_sed_const2d, iostat=ios, iomsg=msg)
    call status('bgm_sed_const2d', ios, msg)
    call iv('bgm_sed_const2d.n_zones', n_zones)
    do z = 1, 100
      write(*, '(a,i0,1x,es16.8)') 'bgm_sed_const2d.Fsed_oxy.', z, Fsed_oxy(z)
    end do
    call rv('bgm_sed_const2d.Fsed_doc.1', Fsed_doc(1))
    call rv('bgm_sed_const2d.Fsed_doc.100', Fsed_doc(100))
  end subroutine

  subroutine rd_oxygen()
    real :: Ksed_oxy = -99., theta_sed_oxy = -99., oxy_min, oxy_max
    integer :: diag_level = -99, oxy_piston_model = -99, ios
    character(len=64) :: Fsed_oxy_variable = ''
    character(len=256) :: msg = ''
    namelist /bgm_oxygen/ Ksed_oxy, theta_sed_oxy, Fsed_oxy_variable, oxy_min, oxy_max, diag_level, oxy_piston_model
    read(10, nml=bgm_oxygen, iostat=ios, iomsg=msg)
    call status('bgm_oxygen', ios, msg)
    call rv('bgm_oxygen.Ksed_oxy', Ksed_oxy)
    call rv('bgm_oxygen.theta_sed_oxy', theta_sed_oxy)
    call sv('bgm_oxygen.Fsed_oxy_variable', Fsed_oxy_variable)
    call iv('bgm_oxygen.diag_level', diag_level)
    call iv('bgm_oxygen.oxy_piston_model', oxy_piston_model)
  end subroutine

  subroutine rd_silica()
    real :: Ksed_rsi = -99., theta_sed_rsi = -99., rsi_min, rsi_max
    integer :: ios
    character(len=64) :: Fsed_rsi_variable = '', silica_reactant_variable = 'x'
    character(len=256) :: msg = ''
    namelist /bgm_silica/ Ksed_rsi, theta_sed_rsi, Fsed_rsi_variable, silica_reactant_variable, rsi_min, rsi_max
    read(10, nml=bgm_silica, iostat=ios, iomsg=msg)
    call status('bgm_silica', ios, msg)
    call rv('bgm_silica.Ksed_rsi', Ksed_rsi)
    call sv('bgm_silica.silica_reactant_variable', silica_reactant_variable)
  end subroutine

  subroutine rd_nitrogen()
    real :: Ksed_amm = -99., Ksed_nit = -99., theta_sed_amm, theta_sed_nit, n_min, n_max, Rdenit, Kdenit = -99., &
      theta_denit, Rdnra, Kdnra_oxy, Rnitrif, Knitrif = -99., theta_nitrif, kanammox, Kanmx_amm = -99., Kanmx_nit, &
      oxy_lim_r, Rn2o, atm_n2o, atm_din_dd, atm_din_conc, atm_pn_dd, f_dindep_nox, Kpart_ammox, Kin_deamm, Rno2o2, &
      Rnh4o2, Rnh4no2
    logical :: simNitrfLight = .true., simNitrfpH = .true., simDryDeposition, simWetDeposition
    integer :: simN2O = -99, oxy_lim = -99, n2o_piston_model, ios
    character(len=64) :: Fsed_amm_variable, Fsed_nit_variable, nitrif_reactant_variable = 'x', Fsed_n2o_variable, &
      nitrif_ph_variable = 'x', Fsed_no2_variable
    character(len=256) :: msg = ''
    namelist /bgm_nitrogen/ Ksed_amm, Ksed_nit, theta_sed_amm, theta_sed_nit, Fsed_amm_variable, Fsed_nit_variable, &
      n_min, n_max, Rdenit, Kdenit, theta_denit, Rdnra, Kdnra_oxy, Rnitrif, Knitrif, theta_nitrif, &
      nitrif_reactant_variable, kanammox, Kanmx_amm, Kanmx_nit, simNitrfLight, simNitrfpH, simN2O, oxy_lim, &
      simDryDeposition, simWetDeposition, Rn2o, atm_n2o, n2o_piston_model, Fsed_n2o_variable, atm_din_dd, &
      atm_din_conc, atm_pn_dd, f_dindep_nox, nitrif_ph_variable, Kpart_ammox, Fsed_no2_variable, Kin_deamm, &
      Rno2o2, Rnh4o2, Rnh4no2
    oxy_lim_r = 0.
    read(10, nml=bgm_nitrogen, iostat=ios, iomsg=msg)
    call status('bgm_nitrogen', ios, msg)
    call rv('bgm_nitrogen.Ksed_amm', Ksed_amm)
    call rv('bgm_nitrogen.Knitrif', Knitrif)
    call rv('bgm_nitrogen.Kdenit', Kdenit)
    call rv('bgm_nitrogen.Kanmx_amm', Kanmx_amm)
    call lv('bgm_nitrogen.simNitrfLight', simNitrfLight)
    call lv('bgm_nitrogen.simNitrfpH', simNitrfpH)
    call iv('bgm_nitrogen.simN2O', simN2O)
    call iv('bgm_nitrogen.oxy_lim', oxy_lim)
    call sv('bgm_nitrogen.nitrif_reactant_variable', nitrif_reactant_variable)
    call sv('bgm_nitrogen.nitrif_ph_variable', nitrif_ph_variable)
  end subroutine

  subroutine rd_phosphorus()
    real :: Ksed_frp = -99., theta_sed_frp, frp_min, frp_max, Kpo4p = -99., Kadsratio, Qmax, atm_pip_dd, &
      atm_frp_conc = -99., w_po4ads = -99.
    logical :: simPO4Adsorption, ads_use_external_tss, ads_use_pH, simDryDeposition, simWetDeposition
    integer :: PO4AdsorptionModel = -99, ios
    character(len=64) :: Fsed_frp_variable, phosphorus_reactant_variable = 'x', po4sorption_target_variable
    character(len=256) :: msg = ''
    namelist /bgm_phosphorus/ Ksed_frp, theta_sed_frp, Fsed_frp_variable, frp_min, frp_max, simPO4Adsorption, &
      ads_use_external_tss, PO4AdsorptionModel, Kpo4p, ads_use_pH, Kadsratio, Qmax, phosphorus_reactant_variable, &
      simDryDeposition, simWetDeposition, atm_pip_dd, atm_frp_conc, po4sorption_target_variable, w_po4ads
    simPO4Adsorption = .false.
    read(10, nml=bgm_phosphorus, iostat=ios, iomsg=msg)
    call status('bgm_phosphorus', ios, msg)
    call rv('bgm_phosphorus.Ksed_frp', Ksed_frp)
    call lv('bgm_phosphorus.simPO4Adsorption', simPO4Adsorption)
    call iv('bgm_phosphorus.PO4AdsorptionModel', PO4AdsorptionModel)
    call rv('bgm_phosphorus.Kpo4p', Kpo4p)
    call rv('bgm_phosphorus.w_po4ads', w_po4ads)
  end subroutine

  subroutine rd_organic_matter()
    real :: Rpoc_hydrol, Rpon_hydrol, Rpop_hydrol, Rpom_hydrol, Kpom_hydrol = -99., theta_hydrol, Rdoc_minerl, &
      Rdon_minerl, Rdop_minerl, Rdom_minerl, Kdom_minerl = -99., f_an, theta_minerl, Kin_denitrat, Kin_denitrit, &
      Kin_denitrous, K_nit = -99., Klim_denitrous, Klim_denitrit, Kpart_denitrit, KeDOM, KePOM, w_pom, d_pom = -99., &
      rho_pom = -99., sedimentOMfrac, Xsc, Xsn, Xsp, Rcpom_bdown = -99., X_cpom_n, X_cpom_p, Rdomr_minerl, &
      photo_fmin = -99., photo_c, KeCPOM, KeDOMR, w_cpom, d_cpom = -99., rho_cpom = -99., Ksed_dom = -99., &
      theta_sed_dom
    integer :: simFeReduction, simSO4Reduction, simMethanogenesis, simDenitrification = -99, resuspension, &
      settling = -99, diag_level, ios
    logical :: simRPools, simphotolysis, extra_diag
    character(len=64) :: dom_miner_oxy_reactant_var, dom_miner_nit_reactant_var, dom_miner_no2_reactant_var, &
      dom_miner_n2o_reactant_var, dom_miner_fe3_reactant_var, dom_miner_so4_reactant_var, &
      dom_miner_ch4_reactant_var, doc_miner_product_variable = 'x', don_miner_product_variable, &
      dop_miner_product_variable, Psed_poc_variable, Psed_pon_variable, Psed_pop_variable, Psed_cpom_variable, &
      Fsed_poc_variable, Fsed_doc_variable, Fsed_pon_variable, Fsed_don_variable, Fsed_pop_variable, &
      Fsed_dop_variable
    character(len=256) :: msg = ''
    namelist /bgm_organic_matter/ Rpoc_hydrol, Rpon_hydrol, Rpop_hydrol, Rpom_hydrol, Kpom_hydrol, theta_hydrol, &
      Rdoc_minerl, Rdon_minerl, Rdop_minerl, Rdom_minerl, Kdom_minerl, f_an, theta_minerl, Kin_denitrat, &
      Kin_denitrit, Kin_denitrous, K_nit, Klim_denitrous, Klim_denitrit, Kpart_denitrit, KeDOM, KePOM, w_pom, &
      d_pom, rho_pom, sedimentOMfrac, Xsc, Xsn, Xsp, simFeReduction, simSO4Reduction, simMethanogenesis, &
      simDenitrification, resuspension, settling, simRPools, diag_level, extra_diag, dom_miner_oxy_reactant_var, &
      dom_miner_nit_reactant_var, dom_miner_no2_reactant_var, dom_miner_n2o_reactant_var, &
      dom_miner_fe3_reactant_var, dom_miner_so4_reactant_var, dom_miner_ch4_reactant_var, &
      doc_miner_product_variable, don_miner_product_variable, dop_miner_product_variable, Psed_poc_variable, &
      Psed_pon_variable, Psed_pop_variable, Psed_cpom_variable, Fsed_poc_variable, Fsed_doc_variable, &
      Fsed_pon_variable, Fsed_don_variable, Fsed_pop_variable, Fsed_dop_variable, Rcpom_bdown, X_cpom_n, &
      X_cpom_p, Rdomr_minerl, simphotolysis, photo_fmin, photo_c, KeCPOM, KeDOMR, w_cpom, d_cpom, rho_cpom, &
      Ksed_dom, theta_sed_dom
    simRPools = .false.
    simphotolysis = .false.
    read(10, nml=bgm_organic_matter, iostat=ios, iomsg=msg)
    call status('bgm_organic_matter', ios, msg)
    call rv('bgm_organic_matter.Ksed_dom', Ksed_dom)
    call rv('bgm_organic_matter.Kpom_hydrol', Kpom_hydrol)
    call rv('bgm_organic_matter.Kdom_minerl', Kdom_minerl)
    call iv('bgm_organic_matter.simDenitrification', simDenitrification)
    call iv('bgm_organic_matter.settling', settling)
    call rv('bgm_organic_matter.d_pom', d_pom)
    call rv('bgm_organic_matter.rho_pom', rho_pom)
    call lv('bgm_organic_matter.simRPools', simRPools)
    call rv('bgm_organic_matter.Rcpom_bdown', Rcpom_bdown)
    call lv('bgm_organic_matter.simphotolysis', simphotolysis)
    call rv('bgm_organic_matter.photo_fmin', photo_fmin)
    call rv('bgm_organic_matter.rho_cpom', rho_cpom)
    call sv('bgm_organic_matter.doc_miner_product_variable', doc_miner_product_variable)
  end subroutine

  subroutine rd_phytoplankton()
    integer :: num_phytos = -99, the_phytos(10) = -99, settling(10) = -99, do_mpb, ios, g
    real :: min_rho = -99., max_rho = -99., zerolimitfudgefactor
    logical :: extra_diag, extra_debug, mass_diag = .false.
    character(len=64) :: resus_link, do_uptake_target_variable, n1_uptake_target_variable, &
      n2_uptake_target_variable, p1_uptake_target_variable, si_uptake_target_variable, &
      si_excretion_target_variable, si_mortality_target_variable, n3_uptake_target_variable, &
      p2_uptake_target_variable, c_uptake_target_variable = 'x', n_excretion_target_variable, &
      p_excretion_target_variable, c_excretion_target_variable, n_mortality_target_variable, &
      p_mortality_target_variable, c_mortality_target_variable
    character(len=1024) :: dbase = ''
    character(len=256) :: msg = ''
    namelist /bgm_phytoplankton/ num_phytos, the_phytos, settling, do_mpb, resus_link, do_uptake_target_variable, &
      n1_uptake_target_variable, n2_uptake_target_variable, p1_uptake_target_variable, si_uptake_target_variable, &
      si_excretion_target_variable, si_mortality_target_variable, n3_uptake_target_variable, &
      p2_uptake_target_variable, c_uptake_target_variable, n_excretion_target_variable, &
      p_excretion_target_variable, c_excretion_target_variable, n_mortality_target_variable, &
      p_mortality_target_variable, c_mortality_target_variable, min_rho, max_rho, extra_diag, extra_debug, dbase, &
      mass_diag, zerolimitfudgefactor
    read(10, nml=bgm_phytoplankton, iostat=ios, iomsg=msg)
    call status('bgm_phytoplankton', ios, msg)
    call iv('bgm_phytoplankton.num_phytos', num_phytos)
    do g = 1, num_phytos
      write(*, '(a,i0,1x,i0,1x,i0)') 'bgm_phytoplankton.group.', g, the_phytos(g), settling(g)
    end do
    call rv('bgm_phytoplankton.min_rho', min_rho)
    call rv('bgm_phytoplankton.max_rho', max_rho)
    call lv('bgm_phytoplankton.mass_diag', mass_diag)
    call sv('bgm_phytoplankton.c_uptake_target_variable', c_uptake_target_variable)
    call sv('bgm_phytoplankton.n_excretion_target_variable', n_excretion_target_variable)
    call sv('bgm_phytoplankton.dbase', dbase)
    if (ios == 0) call rd_phyto_data(dbase, num_phytos)
  end subroutine

  subroutine rd_phyto_data(dbase, n)
    character(len=*), intent(in) :: dbase
    integer, intent(in) :: n
    type phyto_t
      character(len=64) :: p_name = ''
      real :: p0 = -99., w_p = -99., Xcc = -99., R_growth = -99., theta_growth = -99., T_std = -99., T_opt = -99.
      real :: T_max = -99., I_K = -99., I_S = -99., KePHY = -99., f_pr = -99., R_resp = -99., theta_resp = -99.
      real :: k_fres = -99., k_fdom = -99., S_bep = -99., S_maxsp = -99., S_opt = -99.
      integer :: fT_Method = -99, lightModel = -99, salTol = -99
      integer :: simDINUptake = -99, simDONUptake = -99, simNFixation = -99, simINDynamics = -99
      real :: N_o = -99., K_N = -99., X_ncon = -99., X_nmin = -99., X_nmax = -99., R_nuptake = -99.
      real :: k_nfix = -99., R_nfix = -99.
      integer :: simDIPUptake = -99, simIPDynamics = -99, simSiUptake = -99
      real :: P_0 = -99., K_P = -99., X_pcon = -99., X_pmin = -99., X_pmax = -99., R_puptake = -99.
      real :: Si_0 = -99., K_Si = -99., X_sicon = -99.
    end type
    type(phyto_t) :: pd(10)
    integer :: ios, g
    character(len=256) :: msg = ''
    namelist /phyto_data/ pd
    open(11, file=trim(dbase), status='old', action='read', iostat=ios, iomsg=msg)
    if (ios /= 0) then
      call status('phyto_data_open', ios, msg)
      return
    end if
    read(11, nml=phyto_data, iostat=ios, iomsg=msg)
    call status('phyto_data', ios, msg)
    close(11)
    do g = 1, n
      write(*, '(a,i0,a,1x,a)') 'phyto_data.', g, '.p_name', '[' // trim(pd(g)%p_name) // ']'
      write(*, '(a,i0,a,1x,es16.8)') 'phyto_data.', g, '.p0', pd(g)%p0
      write(*, '(a,i0,a,1x,es16.8)') 'phyto_data.', g, '.Xcc', pd(g)%Xcc
      write(*, '(a,i0,a,1x,es16.8)') 'phyto_data.', g, '.N_o', pd(g)%N_o
      write(*, '(a,i0,a,1x,es16.8)') 'phyto_data.', g, '.K_N', pd(g)%K_N
      write(*, '(a,i0,a,1x,es16.8)') 'phyto_data.', g, '.X_ncon', pd(g)%X_ncon
      write(*, '(a,i0,a,1x,es16.8)') 'phyto_data.', g, '.X_nmin', pd(g)%X_nmin
      write(*, '(a,i0,a,1x,es16.8)') 'phyto_data.', g, '.R_growth', pd(g)%R_growth
      write(*, '(a,i0,a,1x,es16.8)') 'phyto_data.', g, '.T_std', pd(g)%T_std
      write(*, '(a,i0,a,1x,i0)') 'phyto_data.', g, '.salTol', pd(g)%salTol
      write(*, '(a,i0,a,1x,i0)') 'phyto_data.', g, '.simINDynamics', pd(g)%simINDynamics
      write(*, '(a,i0,a,1x,i0)') 'phyto_data.', g, '.simSiUptake', pd(g)%simSiUptake
    end do
  end subroutine

  subroutine rd_totals()
    character(len=64), dimension(20) :: tn_vars, tp_vars, tkn_vars, toc_vars, turb_vars
    real, dimension(20) :: tn_varscale, tp_varscale, tkn_varscale, toc_varscale, turb_varscale
    integer :: ios, i
    character(len=256) :: msg = ''
    namelist /bgm_totals/ tn_vars, tn_varscale, tp_vars, tp_varscale, tkn_vars, tkn_varscale, toc_vars, &
      toc_varscale, turb_vars, turb_varscale
    tn_vars = ''
    toc_vars = ''
    read(10, nml=bgm_totals, iostat=ios, iomsg=msg)
    call status('bgm_totals', ios, msg)
    do i = 1, 20
      if (len_trim(tn_vars(i)) > 0) call sv('bgm_totals.tn_vars', tn_vars(i))
    end do
    do i = 1, 20
      if (len_trim(toc_vars(i)) > 0) call sv('bgm_totals.toc_vars', toc_vars(i))
    end do
  end subroutine

  subroutine rd_bio_particles()
    real :: vvel_new, vvel_old, decay_rate_new, decay_rate_old, mass_limit, X_dwww, X_cdw, X_nc, X_pc
    real :: do_bgc_params(10, 6)
    integer :: do_bgc_models(10), diag_level, ios
    logical :: extra_diag
    character(len=256) :: msg = ''
    namelist /bgm_bio_particles/ vvel_new, vvel_old, decay_rate_new, decay_rate_old, mass_limit, extra_diag, &
      diag_level, X_dwww, X_cdw, X_nc, X_pc, do_bgc_params, do_bgc_models
    do_bgc_params = -99.
    do_bgc_models = -99
    read(10, nml=bgm_bio_particles, iostat=ios, iomsg=msg)
    call status('bgm_bio_particles', ios, msg)
    call rv('bgm_bio_particles.params.2.1', do_bgc_params(2, 1))
    call rv('bgm_bio_particles.params.2.6', do_bgc_params(2, 6))
    call iv('bgm_bio_particles.models.2', do_bgc_models(2))
    call iv('bgm_bio_particles.models.1', do_bgc_models(1))
  end subroutine

end program nml_reader
