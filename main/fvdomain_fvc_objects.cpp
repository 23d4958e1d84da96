// Registration of the face and cell sets with the compute library: every array a kernel may read
// or write, by name, host address and byte size, in the library's fixed order.  The prefix and
// the list follow the set's own external-mode flag.  Arrays that do not exist are skipped; the
// status is that of the last registration (the driver looks at it once all are made).
#include "main/fvdomain_fvc_objects.hpp"

#include "solver/fvcell_type.hpp"
#include "solver/fvface_type.hpp"

namespace fvdomain_fvc_objects {

void register_face(fvface_type::fvface& f, int32_t& status) {
  registrar g(f.ext ? "ext%face%" : "face%", status);
  g.i("NL", f.NL);
  g.i("idx2", f.idx2);
  g.i("idx3", f.idx3);
  g.i("edge", f.edge);
  g.i("cell", f.cell);
  g.i("vert", f.vert);
  g.r("dZ", f.dZ);
  g.r("n", f.n);
  g.r("L", f.L);
  if (!f.ext) g.r("Lsmag", f.Lsmag);
  g.r("Zb", f.Zb);
  g.r("dZb", f.dZb);
  g.r("dZbk", f.dZbk);
  g.r("ptL", f.ptL);
  g.r("ptR", f.ptR);
  g.r("UL", f.UL);
  g.r("UR", f.UR);
  g.r("ULp", f.ULp);
  g.r("URp", f.URp);
  g.r("ULk", f.ULk);
  g.r("URk", f.URk);
  g.r("dP", f.dP);
  g.r("dP_col", f.dP_col);
  g.r("FiL", f.FiL);
  g.r("FiR", f.FiR);
  g.r("Fv", f.Fv);
  g.r("FL", f.FL);
  g.r("FR", f.FR);
  if (f.ext) {
    g.r("FiL_star", f.FiL_star);
    g.r("FiR_star", f.FiR_star);
  }
  g.l("stat", f.stat);
  g.r("CFL_dx", f.CFL_dx);
  g.r("CFL_dt", f.CFL_dt);
  g.r("Pe_dt", f.Pe_dt);
  g.r("grad_wts", f.grad_wts);
  if (f.ext) {
    g.l("bcstat", f.bcstat);
    g.r("gradU", f.gradU);
    g.r("gradUp", f.gradUp);
  } else {
    g.r("Dv", f.Dv);
    g.r("Ds", f.Ds);
    g.r("gradU", f.gradU);
    g.r("gradUp", f.gradUp);
    g.r("gradZb", f.gradZb);
    g.r("Dv_coef", f.Dv_coef);
    g.r("Dv_limits", f.Dv_limits);
    g.r("Ds_coef", f.Ds_coef);
    g.r("Ds_limits", f.Ds_limits);
    g.r("bot_rough", f.bot_rough);
    g.l("bcstat", f.bcstat);
    g.l("incldP", f.incldP);
    g.r("Fwave", f.Fwave);
  }
  if (f.autoweir) {
    g.l("autoweir%stat", f.autoweir->stat);
    g.r("autoweir%zb", f.autoweir->zb);
  }
}

void register_cell(fvcell_type::fvcell& c, int32_t& status) {
  registrar g(c.is_ext ? "ext%cell%" : "cell%", status);
  g.i("NL", c.NL);
  g.i("idx2", c.idx2);
  g.i("idx3", c.idx3);
  g.i("NV", c.NV);
  g.i("faces", c.faces);
  g.i("adj_cells", c.adj_cells);
  if (!c.is_ext) g.d("ctrd", c.ctrd);
  g.r("Fsign", c.Fsign);
  g.r("A", c.A);
  g.r("dZ", c.dZ);
  g.r("Zb", c.Zb);
  g.r("U", c.U);
  g.r("Uk", c.Uk);
  g.r("F", c.F);
  g.r("Sf", c.Sf);
  g.r("S", c.S);
  g.r("dh", c.dh);
  g.r("dh_carry", c.dh_carry);
  g.r("u_carry", c.u_carry);
  g.r("Uprim", c.Uprim);
  g.l("active", c.active);
  g.l("stat", c.stat);
  g.r("rt", c.rt);
  if (c.is_ext) {
    // The copy's list is shorter and has its own order.
    g.l("adjust_F", c.adjust_F);
    g.r("utau_b", c.utau_b);
    g.l("reconstruct_stat", c.reconstruct_stat);
    g.r("r", c.r);
    g.r("grad_wts", c.grad_wts);
    g.r("gradU", c.gradU);
    return;
  }
  g.r("gradZb", c.gradZb);
  g.r("Wprim", c.Wprim);
  g.r("Ukz", c.Ukz);
  g.l("adjust_F", c.adjust_F);
  g.l("reconstruct_stat", c.reconstruct_stat);
  g.r("r", c.r);
  g.r("grad_wts", c.grad_wts);
  g.r("gradU", c.gradU);
  g.r("sigma", c.sigma);
  g.r("bot_rough", c.bot_rough);
  g.r("utau_b", c.utau_b);
  g.r("utau_s", c.utau_s);
  g.r("fcor", c.fcor);
  g.r("vert_visc_limits", c.vert_visc_limits);
  g.r("vert_diff_limits", c.vert_diff_limits);
  g.r("wave", c.wave);
  g.r("Uprim_relax", c.Uprim_relax);
  g.r("zface%FiV", c.zface.FiV);
  g.r("zface%Nu", c.zface.Nu);
  g.r("zface%FvV", c.zface.FvV);
  g.r("zface%cfl_dt", c.zface.cfl_dt);
  g.r("zface%spf2", c.zface.spf2);
  g.r("zface%bvf2", c.zface.bvf2);
  g.r("sed%Sb", c.sed.Sb);
  g.r("sed%Mb", c.sed.Mb);
  // the surface drag kernel reads the cells' surface roughness too
  g.r("surf_rough", c.surf_rough);
}

}  // namespace fvdomain_fvc_objects
